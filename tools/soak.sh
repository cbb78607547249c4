#!/usr/bin/env bash
# The long soak and stress runs (ctest label "soak"); not part of CI.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KS_BUILD_DIR:-$ROOT/build}

"$ROOT/tools/build.sh"
. "$ROOT/tools/wine-session.sh"
cd "$BUILD"
ctest --output-on-failure -L soak "$@"
