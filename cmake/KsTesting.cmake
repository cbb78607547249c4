# Test programs are GoogleTest executables run under Wine by ctest through
# the wine-run wrapper (see KsWine.cmake).
enable_testing()
find_package(GTest CONFIG REQUIRED)
include(GoogleTest)

# ks_add_gtest(<name>
#   SOURCES <files...>
#   [LIBS <targets...>]        libraries to link besides GoogleTest
#   [DEPENDS <targets...>]     programs the tests start (built first)
#   [LABELS <labels...>]       e.g. "soak" keeps a test out of the default run
#   [TIMEOUT <seconds>]        per test case, default 120
#   [PROPERTIES <k v ...>])    further ctest properties (RESOURCE_LOCK ...)
#
# Each test case becomes its own ctest test, found when the test runs
# (discovery at build time would need Wine during the build).
function(ks_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;DEPENDS;LABELS;PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main
                        ks_testsupport)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY "${KS_BIN_DIR}"
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${labels}" ${ARG_PROPERTIES})
endfunction()

# ks_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>] [DEPENDS <targets...>])
# Benchmarks are built with the project but never run by ctest; run them
# with tools/bench.sh.
find_package(benchmark CONFIG REQUIRED)
function(ks_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark ks_testsupport)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KS_BENCHMARKS ${name})
endfunction()
