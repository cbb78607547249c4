#!/usr/bin/env bash
# The long soak and stress runs (ctest label "soak"); not part of CI.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/build-session.sh"
cd "$BUILD"
ctest --output-on-failure -L soak "$@"
