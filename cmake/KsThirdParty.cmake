# Third-party libraries, cross-built by tools/setup.sh into KS_DEPS_PREFIX.

# zlib: the static library, so no zlib DLL has to ship.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

find_package(jsoncpp CONFIG REQUIRED)
if(TARGET jsoncpp_static)
  add_library(ks_jsoncpp ALIAS jsoncpp_static)
else()
  add_library(ks_jsoncpp ALIAS jsoncpp_lib)
endif()

find_library(KS_TINYXML_LIB tinyxml REQUIRED)
add_library(ks_tinyxml STATIC IMPORTED GLOBAL)
set_target_properties(ks_tinyxml PROPERTIES
  IMPORTED_LOCATION "${KS_TINYXML_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${KS_DEPS_PREFIX}/include"
  INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)

# Boost is header-only here; its folder is the only host include exposed.
add_library(ks_boost INTERFACE)
target_include_directories(ks_boost SYSTEM INTERFACE "${KS_DEPS_PREFIX}/include")

# SQLite is loaded at run time; only its header is used at build time.
add_library(ks_sqlite_headers INTERFACE)
target_include_directories(ks_sqlite_headers SYSTEM INTERFACE "${KS_DEPS_PREFIX}/include")
