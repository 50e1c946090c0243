#!/bin/bash
# Plays demo/scripts/tour.txt through the headless runner and checks what the
# tour is for, from the final state and the per-pass trace: the maps in order,
# the texts, the door, the shop, a potion, the fights, the magic attack, the
# level banner, both teleports and the walk home.
# Usage: tests/checks/tour.sh [BUILD_DIR]   (needs engine-tool and the
# demo-quest target built)
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tool=$build/engine-tool
quest=$build/demo-quest
script=$here/demo/scripts/tour.txt

for f in "$tool" "$quest/Maps" "$script"; do
  [ -e "$f" ] || { echo "tour: $f missing; build the demo-quest target first"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0 failed=0
check() {   # check NAME CONDITION-STATUS [DETAIL]
  if [ "$2" = 0 ]; then
    echo "ok   $1"; passed=$((passed + 1))
  else
    echo "FAIL $1${3:+: $3}"; failed=$((failed + 1))
  fi
}

"$tool" run --quest "$quest" --script "$script" --state "$work/state.json" \
    --trace "$work/trace.jsonl" 2>"$work/err"
status=$?
check "the run exits 0" $status "status $status, $(head -c 300 "$work/err")"
if [ ! -s "$work/trace.jsonl" ] || [ ! -s "$work/state.json" ]; then
  echo "tour: the run left no trace or state"
  echo "tour: $passed passed, $((failed + 1)) failed"
  exit 1
fi
state=$work/state.json
jq -e 'type == "object"' "$state" >/dev/null 2>&1
check "the state is JSON" $? "$(head -c 300 "$state")"

# One line per pass: pass time map x y dir menu hp mp level gold items
# magic banner skeleton monsters, read from the trace's fields by name.
# items is the list of [id,count] pairs without the outer brackets, "-" when empty.
jq -r '
  def shows($sheet): [.floating_texts[] | select(.sheet == $sheet)] | if length > 0 then 1 else 0 end;
  [.pass, .time, .map, .hero.x, .hero.y, .hero.dir, .menu_state, .hero.hp, .hero.mp,
   .hero.level, .hero.gold,
   (if (.hero.items | length) > 0 then (.hero.items | map(tojson) | join(",")) else "-" end),
   shows("magic"), shows("banner"), shows("skeleton"),
   ([.entities[] | select(.kind == 2)] | length)]
  | map(tostring) | join(" ")' "$work/trace.jsonl" >"$work/passes"
check "every trace line is a state" $? "$(head -c 300 "$work/trace.jsonl")"
passes=$(wc -l <"$work/passes")
echo "tour: $passes passes"

# The maps in the order visited.
maps=$(awk '$3 != last { printf "%s%s", (n++ ? " " : ""), $3; last = $3 }' "$work/passes")
want="Village.map House.map Village.map Field.map Village.map"
[ "$maps" = "$want" ]; check "maps visited in order" $? "got '$maps'"

# Texts: the pass that shows a text holds the loop while its pages are read;
# the tour turns a sign's page after 31 ticks and the elder's after 52
# (timer units: 1193181 a second). The sign (one page), the elder (three
# pages, the hero just below him) and the field sign (one page).
texts=$(awk '
  NR > 1 && $2 - t >= 1193181 {
    per = ($3 == "Village.map" && $4 == 232) ? 52 : 31
    printf "%s%s:%d,%d:%d", (n++ ? " " : ""), $3, $4, $5, int(($2 - t) / (per * 1193181 / 15))
  }
  { t = $2 }' "$work/passes")
want="Village.map:208,208:1 Village.map:232,204:3 Field.map:48,192:1"
[ "$texts" = "$want" ]; check "sign, elder and field sign shown page by page" $? "got '$texts'"

# The door: the pass whose step puts the hero's box inside the door's cell
# (10, 8) opens it and stays in the village; the next pass goes through and
# arrives on the house's tile (7, 9).
door=$(awk '
  $3 == "House.map" && !done { print prev2 "|" prev1 "|" $4 "," $5; done = 1 }
  { prev2 = prev1; prev1 = $3 ":" $4 "," $5 }' "$work/passes")
[ "$door" = "Village.map:160,144|Village.map:160,140|112,144" ]
check "the door opens, then leads into the house" $? "got '$door'"

# The shop: opened in the house; two potions bought for the ten gold.
awk '$3 == "House.map" && $7 == 3 { found = 1 } END { exit !found }' "$work/passes"
check "the shop opens" $?
bought=$(awk '$7 == 3 && $11 < gold && $12 != items { n++ } { gold = $11; items = $12 } END { print n + 0 }' "$work/passes")
[ "$bought" = 2 ]; check "two items bought" $? "$bought purchases"
awk '$7 == 3 && $11 == 0 && $12 == "[0,2]" { found = 1 } END { exit !found }' "$work/passes"
check "gold 10 spent on two potions" $?

# The inventory: a potion drunk raises the hit points from 1 to 51.
awk '$7 == 2 && hp == 1 && $8 == 51 && $12 == "[0,1]" { found = 1 } { hp = $8 } END { exit !found }' "$work/passes"
check "a potion used from the inventory" $?

# The field: monsters killed, remains shown, the magic animation, mp spent.
kills=$(awk '$3 == "Field.map" { if (!seen) first = $16; seen = 1; last = $16 } END { print first - last }' "$work/passes")
[ "$kills" -ge 3 ] 2>/dev/null; check "monsters killed in the field" $? "$kills killed"
awk '$15 == 1 { found = 1 } END { exit !found }' "$work/passes"; check "remains shown" $?
awk '$3 == "Field.map" && $13 == 1 { found = 1 } END { exit !found }' "$work/passes"
check "the magic attack cast" $?
jq -e '.hero.mp == 997' "$state" >/dev/null; check "the cast cost two magic points" $?

# Both teleports over the river: to (29, 11) and back to (21, 13).
tele=$(awk '$3 == "Field.map" && $3 == map && (($4 - x) ^ 2 + ($5 - y) ^ 2) > 64 ^ 2 { printf "%s%d,%d", (n++ ? " " : ""), $4, $5 }
  { map = $3; x = $4; y = $5 }' "$work/passes")
[ "$tele" = "464,176 336,208" ]; check "both teleports used" $? "jumps to '$tele'"

# Level 2 and its banner.
jq -e '.hero.level >= 2' "$state" >/dev/null; check "level 2 reached" $?
awk '$14 == 1 { found = 1 } END { exit !found }' "$work/passes"; check "a level banner shown" $?

# Home: the start tile of the village, walking mode.
jq -e '.map == "Village.map"' "$state" >/dev/null; check "back in the village" $?
jq -e '.hero.x == 160 and .hero.y == 192' "$state" >/dev/null; check "back on the start tile" $?
jq -e '.menu_state == 0' "$state" >/dev/null; check "no menu left open" $?
# The demo has no Quest.ini: its play is the one the game gave before there
# were quest rules, pass by pass and byte by byte.
[ ! -e "$quest/Quest.ini" ]; check "the tour's quest has no Quest.ini" $?
want=$(cat "$here/tests/data/tour-trace.sha256")
got=$(sha256sum "$work/trace.jsonl" | cut -d' ' -f1)
[ "$got" = "$want" ]; check "the trace is the one of the game without rules" $? "sha256 $got"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
