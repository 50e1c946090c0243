#!/bin/bash
# A long run of the demo quest on random keys (engine-tool soak): the entity
# table's invariants and the camera's bounds are checked after every pass.
# Usage: tests/checks/soak.sh [BUILD_DIR] [PASSES]   (default build/, 200000)
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
want=${2:-200000}
tool=$build/engine-tool
quest=$build/demo-quest

for f in "$tool" "$quest/Maps"; do
  [ -e "$f" ] || { echo "soak: $f missing; build the demo-quest target first"; exit 1; }
done

passed=0 failed=0
check() {   # check NAME STATUS [DETAIL]
  if [ "$2" = 0 ]; then
    echo "ok   $1"; passed=$((passed + 1))
  else
    echo "FAIL $1${3:+: $3}"; failed=$((failed + 1))
  fi
}

out=$("$tool" soak --quest "$quest" --passes "$want" 2>&1)
status=$?
while IFS= read -r l; do echo "     $l"; done <<<"$out"
check "the soak run exits 0" $status "status $status"

line=$(echo "$out" | grep '^soak: .* passes per second' | tail -1)
[ -n "$line" ] && echo "$line" | grep -q 'invariants held'
check "the entity table and the camera held after every pass" $?

passes=$(echo "$line" | sed -n 's/^soak: \([0-9]*\) passes,.*/\1/p')
rate=$(echo "$line" | sed -n 's/.* \([0-9]*\) passes per second.*/\1/p')
[ "${passes:-0}" -ge "$want" ]
check "all $want passes were played" $? "${passes:-no} passes"
echo "soak: ${passes:-?} passes at ${rate:-?} passes per second"

cov=$(echo "$out" | grep -c '^soak: \(maps\|events\|characters talked to\) [0-9]* of [0-9]* reachable')
[ "$cov" = 3 ]
check "the run says which reachable maps, events and characters it met" $? "$cov coverage lines"

# One short run from each map lint finds reachable: the demo reaches them all.
each=$("$tool" soak --quest "$quest" --passes 2000 --each-map 2>&1)
status=$?
runs=$(echo "$each" | grep -c '^soak: from ')
maps=$(ls "$quest/Maps" | wc -l)
[ "$status" = 0 ] && [ "$runs" = "$maps" ]
check "--each-map plays once from each of the $maps maps" $? "status $status, $runs runs"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
