# Sourced by the scripts that run this build's programs under Wine (test.sh,
# soak.sh, bench.sh): sets ROOT and BUILD ($KS_BUILD_DIR, default build/),
# builds (setting the machine up when needed) and keeps a wine server for
# the build tree's prefix until the calling script exits (wine-session.sh).
#
#   set -euo pipefail; . "$(dirname "${BASH_SOURCE[0]}")/build-session.sh"
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KS_BUILD_DIR:-$ROOT/build}
"$ROOT/tools/build.sh"
. "$ROOT/tools/wine-session.sh"
