#!/bin/bash
# A long session over the demo quest, the tour played eight times in a row
# (it ends where it starts, leaning on walls to find its way home):
#  - under AddressSanitizer with LeakSanitizer: the run must end cleanly and
#    report no leak;
#  - in the normal build: its peak resident set must stay within 5% + 2 MiB of
#    a single tour's, so nothing grows with the length of play.
# Usage: tests/checks/leak.sh [BUILD_DIR] [ASAN_BUILD_DIR]
#        (default build/ and build-asan/, each with engine-tool and the
#        demo-quest target built; GNU time in /usr/bin/time)
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
asan=${2:-$here/build-asan}
tour=$here/demo/scripts/tour.txt
rounds=8

for f in "$build/engine-tool" "$build/demo-quest/Maps" "$asan/engine-tool" \
         "$asan/demo-quest/Maps" "$tour"; do
  [ -e "$f" ] || { echo "leak: $f missing; build both trees and the demo-quest target first"; exit 1; }
done
if [ ! -x /usr/bin/time ]; then
  echo "leak: /usr/bin/time missing (apt-get install time)"; exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in $(seq $rounds); do cat "$tour"; done >"$work/long.txt"

passed=0 failed=0
check() {   # check NAME STATUS [DETAIL]
  if [ "$2" = 0 ]; then
    echo "ok   $1"; passed=$((passed + 1))
  else
    echo "FAIL $1${3:+: $3}"; failed=$((failed + 1))
  fi
}

# The session, checked as a session: the rounds are not identical (the
# monsters wander differently each time), and a round whose fight leaves the
# hero where the way home is blocked is made up by the next one; most rounds
# must still have gone through the house and the field.
"$build/engine-tool" run --quest "$build/demo-quest" --script "$work/long.txt" \
    --state "$work/long.json" --trace "$work/long.jsonl" 2>"$work/err"
status=$?
check "the ${rounds}-tour session runs" $status "status $status, $(head -c 300 "$work/err")"
jq -r .map "$work/long.jsonl" | uniq >"$work/maps"
houses=$(grep -c '^House.map$' "$work/maps")
fields=$(grep -c '^Field.map$' "$work/maps")
passes=$(wc -l <"$work/long.jsonl")
where=$(jq -r '"\(.map) (\(.hero.x), \(.hero.y))"' "$work/long.json")
echo "leak: $passes passes, the house entered $houses times, the field $fields times, ending in $where"
[ "$passes" -ge 5000 ]; check "the session lasts thousands of passes" $? "$passes passes"
[ "$houses" -ge $((rounds / 2)) ] && [ "$fields" -ge $((rounds / 2)) ]
check "most rounds visit the house and the field" $? "$houses houses, $fields fields"

# (a) Under the sanitizers: the build must have LeakSanitizer, the run must
# exit 0 and say nothing.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}help=1" "$asan/engine-tool" --help 2>&1 |
  grep -q 'detect_leaks'
check "$asan/engine-tool is built with LeakSanitizer" $?
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1" \
  "$asan/engine-tool" run --quest "$asan/demo-quest" --script "$work/long.txt" \
    --state "$work/asan.json" >"$work/asan.out" 2>"$work/asan.err"
status=$?
check "the session under AddressSanitizer exits 0" $status "status $status"
if grep -Eq 'LeakSanitizer|AddressSanitizer|runtime error' "$work/asan.err"; then
  check "no leak or memory error reported" 1 "$(grep -Em3 'ERROR|SUMMARY|runtime error' "$work/asan.err")"
else
  check "no leak or memory error reported" 0
fi
cmp -s "$work/asan.json" "$work/long.json"
check "the sanitized session ends in the same state" $?

# (b) Peak resident set, the lowest of three runs of each length.
peak() {   # peak SCRIPT -> KiB
  local best="" kib
  for _ in 1 2 3; do
    /usr/bin/time -f %M -o "$work/rss" "$build/engine-tool" run --quest "$build/demo-quest" \
        --script "$1" --state "$work/rss.json" || return 1
    kib=$(tail -1 "$work/rss")
    if [ -z "$best" ] || [ "$kib" -lt "$best" ]; then best=$kib; fi
  done
  echo "$best"
}
short=$(peak "$tour") && long=$(peak "$work/long.txt")
check "both lengths measured" $? "short '${short:-}', long '${long:-}'"
if [ -n "${short:-}" ] && [ -n "${long:-}" ]; then
  limit=$((short + short / 20 + 2048))
  echo "leak: peak RSS $short KiB for one tour, $long KiB for $rounds tours (limit $limit KiB)"
  [ "$long" -le "$limit" ]
  check "peak memory does not grow with the length of play" $? "$long KiB > $limit KiB"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
