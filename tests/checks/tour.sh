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
state=$(tr -d '\n' <"$work/state.json")

# One line per pass: pass time map x y dir menu hp mp level gold items
# magic banner skeleton monsters, pulled from the trace's fixed key order.
awk '
function num(key,   r) {
  if (!match($0, "\"" key "\":-?[0-9]+")) return "?"
  r = substr($0, RSTART, RLENGTH); sub(/.*:/, "", r); return r
}
function after(key, text,   at) { at = index($0, "\"" key "\":"); return at ? substr($0, at) : "" }
{
  map = $0; sub(/.*"map":"/, "", map); sub(/".*/, "", map)
  hero = after("hero"); ents = after("entities"); floats = after("floating_texts")
  hero = substr(hero, 1, index(hero, "\"entities\":") - 1)
  saved = $0
  $0 = hero
  hx = num("x"); hy = num("y"); hdir = num("dir"); hp = num("hp"); mp = num("mp")
  level = num("level"); gold = num("gold")
  items = "-"
  if (match(hero, /"items":\[[^}]*\]/) && RLENGTH > 10) items = substr(hero, RSTART + 9, RLENGTH - 10)
  $0 = saved
  monsters = gsub(/"kind":2,/, "&", ents)
  print num("pass"), num("time"), map, hx, hy, hdir, num("menu_state"), hp, mp, level, gold, items,
        (index(floats, "\"sheet\":\"magic\"") ? 1 : 0),
        (index(floats, "\"sheet\":\"banner\"") ? 1 : 0),
        (index(floats, "\"sheet\":\"skeleton\"") ? 1 : 0), monsters
}' "$work/trace.jsonl" >"$work/passes"
passes=$(wc -l <"$work/passes")
echo "tour: $passes passes"

# The maps in the order visited.
maps=$(awk '$3 != last { printf "%s%s", (n++ ? " " : ""), $3; last = $3 }' "$work/passes")
want="Village.map House.map Village.map Field.map Village.map"
[ "$maps" = "$want" ]; check "maps visited in order" $? "got '$maps'"

# Texts: the pass that shows a text holds the loop while its pages are read;
# the tour turns a page every 31 ticks (timer units: 1193181 a second). The
# sign (one page), the elder (five pages, the hero just below him) and the
# field sign (one page).
texts=$(awk '
  NR > 1 && $2 - t >= 1193181 { printf "%s%s:%d,%d:%d", (n++ ? " " : ""), $3, $4, $5, int(($2 - t) / (31 * 1193181 / 15)) }
  { t = $2 }' "$work/passes")
want="Village.map:208,208:1 Village.map:232,204:5 Field.map:48,192:1"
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
echo "$state" | grep -q '"mp":997,'; check "the cast cost two magic points" $?

# Both teleports over the river: to (29, 11) and back to (21, 13).
tele=$(awk '$3 == "Field.map" && $3 == map && (($4 - x) ^ 2 + ($5 - y) ^ 2) > 64 ^ 2 { printf "%s%d,%d", (n++ ? " " : ""), $4, $5 }
  { map = $3; x = $4; y = $5 }' "$work/passes")
[ "$tele" = "464,176 336,208" ]; check "both teleports used" $? "jumps to '$tele'"

# Level 2 and its banner.
echo "$state" | grep -Eq '"level":([2-9]|[1-9][0-9]),'; check "level 2 reached" $?
awk '$14 == 1 { found = 1 } END { exit !found }' "$work/passes"; check "a level banner shown" $?

# Home: the start tile of the village, walking mode.
echo "$state" | grep -q '"map":"Village.map"'; check "back in the village" $?
echo "$state" | grep -q '"hero":{"x":160,"y":192,'; check "back on the start tile" $?
echo "$state" | grep -q '"menu_state":0,'; check "no menu left open" $?

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
