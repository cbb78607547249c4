#!/usr/bin/env bash
# Sets up the machine when needed (tools/setup.sh), then configures and
# builds the project into $KS_BUILD_DIR (default: build/).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KS_BUILD_DIR:-$ROOT/build}
DEPS=${KS_DEPS_DIR:-$ROOT/.deps}

"$ROOT/tools/setup.sh"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i686-mingw.cmake" \
    -DKS_DEPS_PREFIX="$DEPS/prefix" \
    -DCMAKE_BUILD_TYPE="${KS_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)"
"$ROOT/tools/wine-prefix.sh" "$BUILD/wineprefix" >/dev/null
