#!/usr/bin/env bash
# Fuzzes every target for a long time, keeping each target's grown corpus in
# the output folder between runs. Prints the executions of each target and
# exits nonzero on any finding.
#   fuzz/run_long.sh [seconds per target, default 3600] [output folder, default build-fuzz]
#   FUZZ_JOBS (default 1) runs that many fuzzing processes per target.
#   FUZZ_TARGETS (default all) names the targets to run: "map tmx".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-3600}
out=${2:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-1}
limits=(-malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=1)

mkdir -p "$out"
out=$(cd "$out" && pwd)
bash "$here/build.sh" "$out" || exit 1
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<< "$FUZZ_TARGETS"
else
  mapfile -t targets < <(cd "$here" && find . -maxdepth 1 -name 'fuzz_*.cpp' | sed 's|^\./fuzz_||; s|\.cpp$||' | LC_ALL=C sort)
fi
parallel=()
if [ "$jobs" -gt 1 ]; then parallel=(-fork="$jobs"); fi
status=0
for target in "${targets[@]}"; do
  corpus="$out/corpus-$target"
  log="$out/long-$target.log"
  mkdir -p "$corpus"
  dict=()
  [ -f "$here/$target.dict" ] && dict=(-dict="$here/$target.dict")
  echo "fuzz_$target: ${seconds}s on $jobs processes, corpus $corpus, log $log"
  stamp="$out/.long-$target.stamp"
  touch "$stamp"
  start=$(date +%s)
  "$out/fuzz_$target" "${limits[@]}" "${parallel[@]}" -max_total_time="$seconds" "${dict[@]}" \
      -artifact_prefix="$out/finding-$target-" -print_final_stats=1 "$corpus" "$here/corpus/$target" \
      >"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  # One process ends with its totals; a fork run's last status line has them.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
  runs=${runs:-0}
  findings=$(find "$out" -maxdepth 1 -name "finding-$target-*" -newer "$stamp" | wc -l)
  echo "fuzz_$target: $runs runs in ${took}s, $(( runs / (took > 0 ? took : 1) )) exec/s, $findings findings"
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "fuzz_$target: FINDING, see $log and $out/finding-$target-*"
    status=1
  fi
done
exit $status
