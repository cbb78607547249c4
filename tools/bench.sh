#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine. With arguments, runs only the
# named benchmark programs (e.g. tools/bench.sh ks_coder_bench).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KS_BUILD_DIR:-$ROOT/build}

"$ROOT/tools/build.sh"
. "$ROOT/tools/wine-session.sh"
cd "$BUILD/bin"
if [ $# -gt 0 ]; then progs=("$@"); else
  mapfile -t progs < <(ls *_bench.exe 2>/dev/null | sed 's/\.exe$//')
fi
for p in "${progs[@]}"; do
  echo "== $p"
  KS_BUILD_DIR="$BUILD" wine "./$p.exe" </dev/null
done
