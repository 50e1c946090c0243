#!/usr/bin/env bash
# Builds every fuzz target, runs each briefly from its seeds, then replays
# through it the saved regression inputs of fuzz/regressions/<target>/ and
# the malformed files of its kind from tests/data/malformed/. One line per target, "ok   ..." or
# "FAIL ..."; exits nonzero on any finding.
#   fuzz/smoke.sh [output folder, default build-fuzz]
#   SMOKE_SECONDS (default 15) sets the time per target.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-fuzz}
seconds=${SMOKE_SECONDS:-15}
malformed="$root/tests/data/malformed"
limits=(-malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=1)

mkdir -p "$out"
out=$(cd "$out" && pwd)
if ! bash "$here/build.sh" "$out" >"$out/build.log" 2>&1; then
  tail -n 30 "$out/build.log"
  echo "FAIL build: see $out/build.log"
  exit 1
fi

# The malformed files a target reads, by extension; "" for a target without.
malformed_kind() {
  case $1 in
    bmp) echo bmp ;;
    midi) echo mid ;;
  esac
}

status=0
mapfile -t targets < <(cd "$here" && find . -maxdepth 1 -name 'fuzz_*.cpp' | sed 's|^\./fuzz_||; s|\.cpp$||' | LC_ALL=C sort)
for target in "${targets[@]}"; do
  bin="$out/fuzz_$target"
  work="$out/smoke-corpus-$target"
  log="$out/smoke-$target.log"
  rm -rf "$work" "$out/finding-$target-"*
  mkdir -p "$work"
  cp "$here/corpus/$target/"* "$work/"
  dict=()
  [ -f "$here/$target.dict" ] && dict=(-dict="$here/$target.dict")
  problems=()
  summary=""
  if "$bin" "${limits[@]}" -max_total_time="$seconds" "${dict[@]}" \
       -artifact_prefix="$out/finding-$target-" -print_final_stats=1 "$work" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    summary="$runs runs in ${seconds}s, $rate exec/s"
  else
    problems+=("finding while fuzzing, see $log and $out/finding-$target-*")
  fi

  replay=()
  if [ -d "$here/regressions/$target" ]; then
    mapfile -t replay < <(find "$here/regressions/$target" -type f | LC_ALL=C sort)
  fi
  kept=0
  kind=$(malformed_kind "$target")
  if [ -n "$kind" ]; then
    mapfile -t inputs < <(find "$malformed" -maxdepth 1 -type f -name "*.$kind" 2>/dev/null | LC_ALL=C sort)
    replay+=("${inputs[@]}")
    kept=${#inputs[@]}
    [ "$kept" -gt 0 ] || problems+=("no malformed .$kind inputs in $malformed")
  fi
  if [ ${#replay[@]} -gt 0 ]; then
    if "$bin" "${limits[@]}" "${replay[@]}" >"$out/replay-$target.log" 2>&1; then
      summary="$summary; ${#replay[@]} saved inputs ($kept malformed) replay clean"
    else
      problems+=("a saved input fails, see $out/replay-$target.log")
    fi
  fi

  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   fuzz_$target: $summary"
  else
    echo "FAIL fuzz_$target: $(IFS=';'; echo "${problems[*]}" | sed 's/;/; /g')"
    status=1
  fi
done
exit $status
