#!/usr/bin/env bash
# The main job: builds the project (setting the machine up when needed).
# The end-to-end launch demo is added here with the launcher.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/tools/build.sh"
echo "built: ${KS_BUILD_DIR:-$ROOT/build}/bin"
