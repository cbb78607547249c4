#!/usr/bin/env bash
# Builds everything (setting the machine up when needed) and runs every test
# under Wine. Extra arguments go to ctest, e.g. tools/test.sh -R Coder.
# Soak and stress runs are kept out; tools/soak.sh runs them.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/build-session.sh"
cd "$BUILD"
ctest --output-on-failure --no-tests=error -LE soak -j "${KS_TEST_JOBS:-2}" "$@"
