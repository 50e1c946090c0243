#!/usr/bin/env bash
# Builds every fuzz target, runs each briefly from its seeds, then replays the
# shared malformed files through each. Exits nonzero on any finding.
#   fuzz/smoke.sh [output folder, default build-fuzz]
#   SMOKE_SECONDS (default 15) sets the time per target.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-fuzz}
seconds=${SMOKE_SECONDS:-15}
malformed="$root/../shared/malformed"
limits=(-malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=1)

bash "$here/build.sh" "$out"
status=0
for target in bmp midi; do
  bin="$out/fuzz_$target"
  work="$out/smoke-corpus-$target"
  log="$out/smoke-$target.log"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$here/corpus/$target/"* "$work/"
  if "$bin" "${limits[@]}" -max_total_time="$seconds" -dict="$here/$target.dict" \
       -artifact_prefix="$out/finding-$target-" -print_final_stats=1 "$work" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz_$target: clean, $runs runs in ${seconds}s, $rate exec/s"
  else
    echo "fuzz_$target: FINDING, see $log and $out/finding-$target-*"
    status=1
  fi
  if [ -d "$malformed" ]; then
    if "$bin" "${limits[@]}" "$malformed"/*.bmp "$malformed"/*.mid >"$out/replay-$target.log" 2>&1; then
      echo "fuzz_$target: shared malformed files replay clean"
    else
      echo "fuzz_$target: FINDING on a shared malformed file, see $out/replay-$target.log"
      status=1
    fi
  else
    echo "fuzz_$target: no shared malformed folder beside the clone; replay skipped"
  fi
done
exit $status
