#!/usr/bin/env bash
# Fuzzes every target for a long time, keeping each target's grown corpus in
# the output folder between runs. Exits nonzero on any finding.
#   fuzz/run_long.sh [seconds per target, default 3600] [output folder, default build-fuzz]
#   FUZZ_JOBS (default 1) runs that many fuzzing processes per target.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-3600}
out=${2:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-1}
limits=(-malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=1)

bash "$here/build.sh" "$out"
parallel=()
if [ "$jobs" -gt 1 ]; then parallel=(-fork="$jobs"); fi
status=0
for target in bmp midi; do
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  echo "fuzz_$target: ${seconds}s, corpus $corpus"
  if ! "$out/fuzz_$target" "${limits[@]}" "${parallel[@]}" -max_total_time="$seconds" \
         -dict="$here/$target.dict" -artifact_prefix="$out/finding-$target-" \
         -print_final_stats=1 "$corpus" "$here/corpus/$target"; then
    echo "fuzz_$target: FINDING, see $out/finding-$target-*"
    status=1
  fi
done
exit $status
