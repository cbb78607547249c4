#!/usr/bin/env bash
# Times the host's own md5sum, base64 and base64 -d on the bytes that
# ks_coder_bench works on, and prints the figures as its arguments:
#   --host_md5=<MB/s> --host_base64_encode=<MB/s> --host_base64_decode=<MB/s>
# MB/s counts 10^6 bytes of plain data per second, best of five runs.
#
#   host_reference.sh <path of ks_coder_bench.exe>   (inside a wine session)
set -euo pipefail
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
wine "$exe" "--write_data=$(winepath -w "$dir")" </dev/null >/dev/null
bytes=$(stat -c %s "$dir/data.bin")

best_mbps() {  # best_mbps <command...>: its best throughput over $bytes
  local best=0 i start end ns
  for i in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ns=$((end - start))
    if [ "$best" -eq 0 ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  awk -v b="$bytes" -v ns="$best" 'BEGIN { printf "%.1f", b / (ns / 1e9) / 1e6 }'
}

md5=$(best_mbps md5sum "$dir/data.bin")
enc=$(best_mbps base64 -w0 "$dir/data.bin")
dec=$(best_mbps base64 -d "$dir/data.b64")
echo "--host_md5=$md5 --host_base64_encode=$enc --host_base64_decode=$dec"
