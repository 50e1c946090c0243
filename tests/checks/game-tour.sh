#!/bin/bash
# Plays demo/scripts/game-tour.txt through the headless runner on the playable
# demo (build/demo-game) and checks that it is the short game it is meant to
# be: the maps in order down to the cellar, its deeper floor and the shrine,
# the shop, touches that hurt, gold from kills, levels on both floors, and the
# end reached and left. Also
# that the playable quest lints clean and is the test fixture (demo-quest)
# with only its own files added or changed.
# Usage: tests/checks/game-tour.sh [BUILD_DIR]   (needs engine-tool and the
# demo-quest and demo-game targets built)
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tool=$build/engine-tool
quest=$build/demo-game
fixture=$build/demo-quest
script=$here/demo/scripts/game-tour.txt

for f in "$tool" "$quest/Maps" "$fixture/Maps" "$script"; do
  [ -e "$f" ] || { echo "game-tour: $f missing; build the demo-game target first"; exit 1; }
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

lint=$("$tool" lint "$quest" 2>&1)
status=$?
[ $status = 0 ] && [ "$(printf '%s\n' "$lint" | tail -n 1)" = "0 error(s), 0 warning(s)" ]
check "the playable quest lints clean" $? "$lint"

# The fixture plus the game's own files: everything the fixture has is the
# same file in the game, but for the field (the cellar's mouth), the elder's
# text (the goal) and the small red font (the gold row).
changed=$(cd "$fixture" && find . -type f ! -name Engine.ini ! -name Save.dat | sort | while read -r f; do
  cmp -s "$f" "$quest/$f" || echo "$f"
done | tr '\n' ' ')
want="./Graphic/Fonts/RedSmallFont.bmp ./Maps/Field.map ./Texts/elder.txt "
[ "$changed" = "$want" ]; check "the game changes only its own files of the fixture" $? "changed: '$changed'"
for f in Quest.ini Maps/Dungeon.map Maps/Depths.map Maps/Shrine.map Tilesets/Dungeon.bmp Monstersets/Dungeon.bmp Texts/ending.txt; do
  [ -f "$quest/$f" ] && [ ! -e "$fixture/$f" ]
  check "the game alone has $f" $?
done

"$tool" run --quest "$quest" --script "$script" --state "$work/state.json" \
    --trace "$work/trace.jsonl" 2>"$work/err"
status=$?
check "the run exits 0" $status "status $status, $(head -c 300 "$work/err")"
if [ ! -s "$work/trace.jsonl" ] || [ ! -s "$work/state.json" ]; then
  echo "game-tour: the run left no trace or state"
  echo "game-tour: $passed passed, $((failed + 1)) failed"
  exit 1
fi
state=$work/state.json

# One line per pass: pass map menu hp gold level gold-numbers-shown.
jq -r '
  [.pass, .map, .menu_state, .hero.hp, .hero.gold, .hero.level,
   ([.floating_texts[] | select(.colour == 3 and (.text | startswith("+")))] | length)]
  | map(tostring) | join(" ")' "$work/trace.jsonl" >"$work/passes"
check "every trace line is a state" $? "$(head -c 300 "$work/trace.jsonl")"
echo "game-tour: $(wc -l <"$work/passes") passes"

maps=$(awk '$2 != last { printf "%s%s", (n++ ? " " : ""), $2; last = $2 }' "$work/passes")
want="Village.map House.map Village.map Field.map Dungeon.map Depths.map Shrine.map"
[ "$maps" = "$want" ]; check "maps visited in order, down to the shrine" $? "got '$maps'"

awk '$2 == "House.map" && $3 == 3 && $5 == 0 { found = 1 } END { exit !found }' "$work/passes"
check "the starting gold spent in the shop" $?
for floor in Dungeon.map:cellar Depths.map:deeper; do
  name=${floor%%:*} what=${floor#*:}
  hurt=$(awk -v m="$name" '$2 == m && $4 < hp { n++ } { hp = $4 } END { print n + 0 }' "$work/passes")
  [ "$hurt" -ge 1 ]; check "the $what floor's monsters hurt at a touch" $? "$hurt touches"
  gains=$(awk -v m="$name" '$2 == m && $5 > gold { n++ } { gold = $5 } END { print n + 0 }' "$work/passes")
  [ "$gains" -ge 2 ]; check "kills on the $what floor give gold" $? "$gains gains"
done
awk '$7 > 0 { found = 1 } END { exit !found }' "$work/passes"
check "a kill's gold rises as +N in the gold row" $?
awk '$2 == "Dungeon.map" && $6 == 2 { found = 1 } END { exit !found }' "$work/passes"
check "level 2 reached in the cellar" $?
awk '$2 == "Depths.map" && $6 == 4 { found = 1 } END { exit !found }' "$work/passes"
check "level 4 reached on the deeper floor" $?

jq -e '.map == "Shrine.map" and .menu_state == 5 and .rules.finished == 1' "$state" >/dev/null
check "the end reached and its page left" $? "$(jq -c '{map, menu_state, rules}' "$state")"

echo "game-tour: $passed passed, $failed failed"
[ "$failed" = 0 ]
