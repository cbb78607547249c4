# The deliverables link the C++ runtime as DLLs (libstdc++-6, libgcc_s_dw2-1,
# libwinpthread-1) that ship beside them. One shared unwinder and one shared
# libstdc++ let a C++ exception thrown inside conduit.dll be caught by the
# program that called it; with a static runtime each module has its own
# unwinder and the exception ends in terminate().
set(KS_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The compiler does not provide ${dll}")
  endif()
  file(REAL_PATH "${path}" path)
  list(APPEND KS_RUNTIME_DLLS "${path}")
endforeach()

set(KS_SQLITE_DLL "${KS_DEPS_PREFIX}/bin/sqlite3.dll")
file(MAKE_DIRECTORY "${KS_BIN_DIR}")
file(COPY ${KS_RUNTIME_DLLS} DESTINATION "${KS_BIN_DIR}")
if(EXISTS "${KS_SQLITE_DLL}")
  file(COPY "${KS_SQLITE_DLL}" DESTINATION "${KS_BIN_DIR}")
endif()

install(FILES ${KS_RUNTIME_DLLS} DESTINATION bin)
