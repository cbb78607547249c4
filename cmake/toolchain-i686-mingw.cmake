# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (posix thread
# model: the win32 model lacks std::thread and std::mutex) and runs the
# resulting programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KS_TARGET_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KS_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KS_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KS_TARGET_TRIPLE}-windres)
set(CMAKE_AR ${KS_TARGET_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KS_TARGET_TRIPLE}-ranlib CACHE FILEPATH "")

# The dependency prefix made by tools/setup.sh is searched like a sysroot.
set(CMAKE_FIND_ROOT_PATH /usr/${KS_TARGET_TRIPLE})
if(DEFINED ENV{KS_DEPS_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{KS_DEPS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The project replaces this with a wrapper that pins the build tree's own
# Wine prefix; plain wine is only the fallback for other users of this file.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
