#!/bin/bash
# Every press counts in the real window: the game under its own Xvfb, a
# saved game at the demo house's shop counter (a shop whose entries cost
# nothing), and xdotool taps far shorter than a menu's pass:
#   - 20 taps of Z of 60 ms in the shop buy 20 potions;
#   - a 200 ms tap of Right steps the shop's cursor once;
#   - 20 taps of Z of 60 ms in the inventory drink all 20.
# The play is recorded; its replay (which must match) gives the trace read.
# Usage: tests/checks/presses.sh [BUILD_DIR]   (default build/)
set -u

if [ -z "${PRESSES_CHECK_TIMED:-}" ]; then
  PRESSES_CHECK_TIMED=1 exec timeout -k 10 "${PRESSES_TIMEOUT:-180}" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "presses: no build folder ${1:-$here/build}"; echo "0 passed, 1 failed"; exit 1; }
engine=$build/engine
tool=$build/engine-tool
demo_quest=$build/demo-quest

passed=0 failed=0
ok()   { echo "ok   $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
}

for t in Xvfb xdpyinfo xdotool jq; do
  command -v "$t" >/dev/null || { fail "$t is not installed (scripts/setup.sh --test installs it)"; finish; }
done
for f in "$engine" "$tool" "$demo_quest/Engine.prj"; do
  [ -e "$f" ] || { fail "$f is missing; build the engine and the demo-quest target first"; finish; }
done

work=$(mktemp -d)
# shellcheck source=tests/checks/lib/xvfb.sh
. "$here/tests/checks/lib/xvfb.sh"
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  stop_engine
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "presses: gave up: out of time"; failed=$((failed + 1)); finish' TERM INT

if ! start_xvfb "$work/xvfb.log" 271 320; then
  echo "presses: skipped: Xvfb does not start here ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
  finish
fi

# The quest: the house's shop gives its three entries away, and a saved
# game stands at its counter (the guide's shop walk, then F5).
quest=$work/quest
cp -r "$demo_quest" "$quest"
printf 'potion 0\nbig-potion 0\nether 0\n' >"$work/store.txt"
store=$(cd "$quest/Store" && ls | head -n 1)
"$tool" store compile "$work/store.txt" "$quest/Store/$store" >/dev/null || { fail "store compile"; finish; }
printf '13 UP\n6 -\n4 LEFT\n16 UP\n2 F5\n2 -\n' >"$work/save.txt"
"$tool" run --quest "$quest" --script "$work/save.txt" >/dev/null 2>&1 && [ -s "$quest/Save.dat" ] ||
  { fail "no saved game at the counter"; finish; }
printf '\x00\x01\x00\x00\x00' >"$quest/Engine.ini"   # NORMAL, in a window

# tap KEY MS [GAP_MS]: KEY down for MS milliseconds, then up, then a gap.
tap() {
  xdotool keydown "$1"
  sleep "$(printf '0.%03d' "$2")"
  xdotool keyup "$1"
  sleep "$(printf '0.%03d' "${3:-90}")"
}

(cd "$quest" && exec env ENGINE_PATCHES=none ENGINE_RECORD="$work/play.rec" "$engine") >"$work/play.log" 2>&1 &
engine_pid=$!
if ! w=$(wait_window "$engine_pid" engine_window); then
  fail "the game never showed its window ($(tail -n 1 "$work/play.log"))"
  finish
fi
xdotool windowfocus "$w" 2>/dev/null
sleep 0.5
tap F9 150 400      # the saved game, at the counter
tap z 60 400        # the shop opens
for _ in $(seq 1 20); do tap z 60; done
sleep 0.5
tap Right 200 500
tap a 60 400        # out of the shop
tap s 60 400        # into the inventory
for _ in $(seq 1 20); do tap z 60; done
sleep 0.5
tap Escape 150 300
tap z 60 0          # yes to the question before quitting
for _ in $(seq 1 50); do
  kill -0 "$engine_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$engine_pid"
status=$?
engine_pid=
[ "$status" = 0 ] || { fail "the game ended with status $status ($(tail -n 1 "$work/play.log"))"; finish; }

"$tool" run --replay "$work/play.rec" --quest "$quest" --trace "$work/trace.jsonl" >"$work/replay.log" 2>&1
status=$?
if [ "$status" = 0 ]; then ok "the play replays to its recorded state"; else fail "the replay: $(tail -n 1 "$work/replay.log")"; fi

# The potions carried (item 0, in any slot) after each pass in the shop or
# the inventory, and the shop's cursor.
shop=$(jq -c 'select(.menu_state == 3) | [([.hero.items[] | select(.[0] == 0) | .[1]] | add // 0), .menu_cursor]' "$work/trace.jsonl")
bought=$(jq -s 'map(.[0]) | max // 0' <<<"$shop")
cursors=$(jq -sc 'map(.[1]) | unique' <<<"$shop")
if [ "$bought" = 20 ]; then ok "20 taps of 60 ms in the shop bought 20 potions"; else fail "20 taps in the shop bought $bought potions"; fi
if [ "$cursors" = "[0,1]" ]; then ok "a 200 ms tap of Right stepped the cursor once"; else fail "the shop's cursor went through $cursors"; fi
left=$(jq -s '[.[] | select(.menu_state == 2 or .menu_state == 0)] | last | [.hero.items[] | select(.[0] == 0) | .[1]] | add // 0' "$work/trace.jsonl")
opened=$(jq -s 'map(select(.menu_state == 2)) | length' "$work/trace.jsonl")
carried=$(jq -s 'map(.[0]) | last // 0' <<<"$shop")   # when the shop closed
drunk=$((carried - left))
if [ "$opened" -gt 0 ] && [ "$drunk" = 20 ]; then
  ok "20 taps of 60 ms in the inventory drank 20 potions"
else
  fail "20 taps in the inventory (open for $opened passes) drank $drunk potions"
fi
finish
