#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine. With arguments, runs only the
# named benchmark programs (e.g. tools/bench.sh ks_coder_bench).
#
# A benchmark folder bench/<name>/ (program <name>_bench) may hold a
# host_reference.sh: it is run first with the program's path and prints
# extra arguments for the program, e.g. the host tools' figures on the same
# bytes, which the program prints ratios against.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/build-session.sh"
cd "$BUILD/bin"
if [ $# -gt 0 ]; then progs=("$@"); else
  mapfile -t progs < <(ls *_bench.exe 2>/dev/null | sed 's/\.exe$//')
fi
for p in "${progs[@]}"; do
  echo "== $p"
  extra=()
  reference=$ROOT/bench/${p%_bench}/host_reference.sh
  if [ -x "$reference" ]; then
    read -r -a extra < <("$reference" "$BUILD/bin/$p.exe")
    echo "host reference: ${extra[*]}"
  fi
  KS_BUILD_DIR="$BUILD" wine "./$p.exe" "${extra[@]}" </dev/null
done
