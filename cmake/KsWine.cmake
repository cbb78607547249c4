# Programs of this build run under Wine in a prefix inside the build tree.
# The wrapper pins that prefix, so ctest never touches the user's ~/.wine.
set(KS_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(KS_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
configure_file("${CMAKE_SOURCE_DIR}/cmake/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run"
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
               @ONLY)
set(KS_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
set(CMAKE_CROSSCOMPILING_EMULATOR "${KS_WINE_RUN}")
