#!/bin/bash
# Real plays replay exactly: the game itself under its own Xvfb server is
# recorded (ENGINE_RECORD) while xdotool plays the demo quest as a player
# would, then `engine-tool run --replay` plays the recording headless. For
# each of two plays (NORMAL in a window, SUPER EAGLE full screen):
#   - the replay exits 0: it reached the recorded final state;
#   - the replay's last frame equals the real window's last frame, reduced
#     to the game's picture, pixel for pixel at 5-6-5;
#   - the F1 screenshot, named by typing into the file selector, was written
#     in the play's work folder and shows that same picture;
#   - the ticks that came while the selector was open are recorded as
#     delivered in its wait (not all at once after it);
#   - the replay's state shows the play went where it was meant to (the
#     shop's purchases, a drunk potion, the magic points spent, the house at
#     the end), and its page shots that every text page was shown;
#   - against the demo quest as built (its child wanders) the first play's
#     recording is refused, and replayed anyway it diverges: the comparison
#     can fail.
# A third play, in a window, goes down into the playable demo's cellar
# (build/demo-game, its rules on) and is checked the same way, but for the
# pages: it reads none.
#
# The last frame. Outdoors nothing holds still (trees and water animate
# every 200 ms, villagers wander), and after Escape the window is gone, so
# the frame the game last presented can only be read while it is still on
# screen. Both plays therefore end in the house, which fits the view whole
# and animates nothing; in the check's copy of the quest its one wandering
# figure, the child, is made to stand. Once the hero stands there the
# picture cannot change until Escape, so two equal screenshots taken just
# before Escape are the last frame.
#
# Timing. xdotool holds map to a jittering number of passes (0.5 s is 7 or
# 8). The replay is compared with the recording of the same play, so jitter
# never matters there; only the route must survive it: every walk that has
# to end at a given spot ends against a wall, a character or the map's
# edge, and the few measured walks have a margin of at least one and a half
# passes either way. Texts are given half a second a page.
#
# Usage: tests/checks/replay.sh [BUILD_DIR]   (default build/; needs engine,
# engine-tool, window-pixels and the demo-quest and demo-game targets built)
# REPLAY_KEEP=DIR keeps the recordings, states and pictures there;
# REPLAY_TIMEOUT (seconds, default 240) bounds the whole check.
set -u

if [ -z "${REPLAY_CHECK_TIMED:-}" ]; then
  REPLAY_CHECK_TIMED=1 exec timeout -k 10 "${REPLAY_TIMEOUT:-240}" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "replay: no build folder ${1:-$here/build}"; echo "0 passed, 1 failed"; exit 1; }
engine=$build/engine
tool=$build/engine-tool
pixels=$build/tests/window/window-pixels
demo_quest=$build/demo-quest
demo_game=$build/demo-game
keep=${REPLAY_KEEP:-}

passed=0 failed=0
ok()   { echo "ok   $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
}

# --- tools ------------------------------------------------------------------

for t in Xvfb xdotool; do
  if ! command -v "$t" >/dev/null; then
    echo "replay: skipped: $t is not installed (scripts/setup.sh --test installs it)"
    finish
  fi
done
for t in xdpyinfo xwininfo import convert identify jq; do
  command -v "$t" >/dev/null || { fail "$t is not installed (scripts/setup.sh --test installs it)"; finish; }
done
for f in "$engine" "$tool" "$pixels" "$demo_quest/Engine.prj" "$here/demo/maps/House.tmx" \
         "$demo_game/Engine.prj" "$here/demo/game/maps/Dungeon.tmx"; do
  [ -e "$f" ] || { fail "$f is missing; build the engine, the tests and the demo-quest target first"; finish; }
done
# Without replaying there is nothing to play for.
if ! "$tool" run --help 2>/dev/null | grep -q -- '--replay FILE'; then
  fail "$tool run has no --replay"
  finish
fi

work=$(mktemp -d)
# shellcheck source=tests/checks/lib/xvfb.sh
. "$here/tests/checks/lib/xvfb.sh"
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  stop_engine
  stop_xvfb
  if [ -n "$keep" ]; then
    mkdir -p "$keep" && cp -r "$work"/. "$keep"/
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "replay: gave up: out of time"; failed=$((failed + 1)); finish' TERM INT

# --- the X server and the quest -----------------------------------------------

screen_w=1024 screen_h=768
if ! start_xvfb "$work/xvfb.log" 221 270 "${screen_w}x${screen_h}"; then
  echo "replay: skipped: Xvfb does not start here ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
  finish
fi
echo "replay: Xvfb on $DISPLAY"

# The demo quest with the house's child standing: the house is where both
# plays end, and with it nothing there moves.
quest=$work/quest
cp -r "$demo_quest" "$quest"
cp -r "$here/demo/maps" "$work/maps"
sed '/name="child.txt"/,/name="flags"/ s/name="flags" type="int" value="1"/name="flags" type="int" value="0"/' \
  "$here/demo/maps/House.tmx" >"$work/maps/House.tmx"
if ! "$tool" map import-tmx "$work/maps/House.tmx" "$quest/Maps/House.map" >"$work/import.log" 2>&1 ||
   cmp -s "$quest/Maps/House.map" "$demo_quest/Maps/House.map"; then
  fail "the house with a standing child could not be made: $(tail -n 1 "$work/import.log")"
  finish
fi

# The playable demo, started in the field above the cellar's mouth (33, 25),
# with the cellar's monsters standing (move class 0, though they still step
# in place) and only those east of x 338 kept: where the third play ends,
# in the entry hall, the view (x 0 to 319) then shows none of them.
cellar_quest=$work/cellar-quest
cp -r "$demo_game" "$cellar_quest"
{ printf '\041\031Field.map'; head -c 71 /dev/zero; } >"$cellar_quest/Engine.prj"
mkdir -p "$work/game-maps"
sed -e 's/name="move_class" type="int" value="1"/name="move_class" type="int" value="0"/' \
    -e "s|source=\"Dungeon.tsx\"|source=\"$here/demo/game/maps/Dungeon.tsx\"|" \
    -e "s|source=\"../../maps/attributes.tsx\"|source=\"$here/demo/maps/attributes.tsx\"|" \
  "$here/demo/game/maps/Dungeon.tmx" |
  awk '/type="Monster"/ { match($0, /x="[0-9]+"/); x = substr($0, RSTART + 3, RLENGTH - 4) + 0; if (x < 338) skip = 1 }
       !skip { print }
       skip && /<\/object>/ { skip = 0 }' >"$work/game-maps/Dungeon.tmx"
if ! "$tool" map import-tmx "$work/game-maps/Dungeon.tmx" "$cellar_quest/Maps/Dungeon.map" >"$work/import.log" 2>&1 ||
   cmp -s "$cellar_quest/Maps/Dungeon.map" "$demo_game/Maps/Dungeon.map"; then
  fail "the cellar with standing monsters could not be made: $(tail -n 1 "$work/import.log")"
  finish
fi

# --- helpers ------------------------------------------------------------------

now_ms() { date +%s%3N; }

# game_window WINDOWED: the game's window, or in full screen the unnamed
# screen-sized window and the view inside it, as "KEYS-WINDOW VIEW-WINDOW".
# shellcheck disable=SC2317  # called through wait_window
game_window() {
  local w child size="${screen_w}x${screen_h}+0+0"
  if [ "$1" = 01 ]; then
    # A quest with a title in its Quest.ini names the window by it.
    w=$(xdotool search --onlyvisible --name "^${window_title:-engine}\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && echo "$w $w"
    return
  fi
  w=$(xwininfo -root -children 2>/dev/null | awk -v s="$size" '/\(has no name\)/ && index($0, " " s " ") {print $1; exit}')
  [ -n "$w" ] || return
  child=$(xwininfo -id "$w" -children 2>/dev/null | awk -v s="$size" 'index($0, " " s " ") {print $1; exit}')
  [ -n "$child" ] && xwininfo -id "$w" | grep -q IsViewable && echo "$w $child"
}

# shot WINDOW OUT.ppm BOX...: a screenshot reduced to the game's picture.
shot() {
  local w=$1 out=$2
  shift 2
  timeout 10 import -window "$w" -depth 8 "ppm:$out" 2>/dev/null &&
    "$pixels" reduce "$out" "$@" "$out" >/dev/null
}

# still_frame WINDOW OUT.ppm BOX...: screenshots until two in a row, a
# quarter of a second apart, are equal (5 s at most).
still_frame() {
  local w=$1 out=$2 end
  shift 2
  end=$(($(now_ms) + 5000))
  shot "$w" "$out" "$@" || return 1
  while [ "$(now_ms)" -lt "$end" ]; do
    sleep 0.25
    shot "$w" "$out.next" "$@" || return 1
    if "$pixels" same "$out" "$out.next" >/dev/null; then
      rm -f "$out.next"
      return 0
    fi
    mv "$out.next" "$out"
  done
  return 1
}

# play WINDOW: sends the steps on standard input, one a line:
#   SECONDS KEYS   KEYS (xdotool names joined by +, or -) held for SECONDS
#   type TEXT      TEXT typed, a key at a time
# Blank lines and # comments are skipped.
play() {
  local w=$1 secs keys k i
  local -a held
  xdotool windowfocus "$w" 2>/dev/null
  while read -r secs keys; do
    case $secs in "" | "#"*) continue ;; esac
    if [ "$secs" = type ]; then
      xdotool type --delay 80 "$keys"
      continue
    fi
    held=()
    [ "$keys" = - ] || IFS=+ read -r -a held <<<"$keys"
    for k in "${held[@]}"; do xdotool keydown "$k"; done
    sleep "$secs"
    for ((i = ${#held[@]} - 1; i >= 0; i--)); do xdotool keyup "${held[i]}"; done
  done
}

# --- the plays ----------------------------------------------------------------

# Positions are the hero's box corner in map pixels: the start tile is
# (160, 196), the house's arrival tile (112, 144), the village's field warp
# on x 624 (rows 14 and 15, y 224 to 252) and the field's way back on x 0.

# Play 1, NORMAL in a window: the elder (three pages) and the sign, a run
# into the field, a magic attack and sword swings there, back along the
# road and through the door into the house, and its shop.
# shellcheck disable=SC2317  # called through record
play_village() {
  cat <<'EOF'
# Down off the start row, east under the elder, up against him: (240, 204).
0.4 Down
1.33 Right
0.7 Up
# Talk: three pages.
0.2 z
0.5 -
0.2 z
0.5 -
0.2 z
0.5 -
0.2 z
0.5 -
# West against the sign's side (224, 204), a step down and west under it,
# up against it: (216, 208). Read it.
0.7 Left
0.2 Down
0.17 Left
0.5 Up
0.2 z
0.5 -
0.2 z
0.5 -
# Down onto the road's upper row, run east into the field.
0.5 Down
3.9 x+Right
# Magic on the first monster, then walk east swinging at whatever comes.
0.2 a
0.4 -
0.2 z
1 -
2 Right+z
0.2 -
# Run west out of the field and along the village road to its west edge.
8 x+Left
# East to x 100, north against the house's wall (100, 144), then north
# and east: at x 160 the door lets the hero through, into the house.
1.67 Right
1.7 Up
1.5 Up+Right
0.3 -
# House: down and west into the corner (32, 156), east to x 104, north
# against the counter: the shop. Buy two potions, leave (a pass of the shop
# takes two ticks: its keys are held a little longer).
2 Down+Left
1.2 Right
1.5 Up
0.27 z
0.5 -
0.27 z
0.5 -
0.27 z
0.5 -
0.27 a
1 -
EOF
}

# Play 2, SUPER EAGLE full screen: the house first (the shop, a potion
# drunk from the inventory), out over the mat, the neighbour, a run into
# the field, a magic attack and sword swings there, and back into the house.
# shellcheck disable=SC2317  # called through record
play_house() {
  cat <<'EOF'
# Up through the door and on to the counter (112, 80); a step west: the
# shop. Buy two potions, leave (the shop's and the inventory's keys are held
# a little longer: a pass there takes two ticks).
2.8 Up
0.17 Left
0.27 z
0.6 -
0.27 z
0.5 -
0.27 z
0.5 -
0.27 a
0.6 -
# Hit points to 1, open the inventory, drink a potion, close it.
0.1 F3
0.4 -
0.27 s
0.6 -
0.27 z
0.8 -
0.27 s
0.6 -
# East along the counter's row to the wall (196, 80), down against the
# wall's corner (196, 140), then down and west: along the wall onto the
# mat, out into the village, and on to its west edge by the pond.
2 Right
1 Down
5.5 Down+Left
# North along the edge to the tree at (0, 176), run east along that row to
# the well's bush (400, 176), west under the neighbour and up to him. Talk.
2.5 Up
4 x+Right
0.27 Left
0.3 Up
0.2 z
0.5 -
0.2 z
0.5 -
# Down onto the road, run east into the field.
1.1 Down
2.6 x+Right
# Magic on the first monster, then walk east swinging at whatever comes.
0.2 a
0.4 -
0.2 z
1 -
2 Right+z
0.2 -
# Run west out of the field and along the village road to its west edge,
# then into the house as in the first play.
7 x+Left
1.67 Right
1.7 Up
1.5 Up+Right
1 -
EOF
}

# Play 3, NORMAL in a window, in the playable demo: New game on its title
# screen, then from the field's (33, 25) down through the cellar's mouth,
# held on after the arrival down to the entry hall's south wall; east to the
# barrel (8, 6) and A, which opens nothing with no monster in sight (the
# gauge stays full, a banner says so), north to the hall's wall and a swing;
# west to the barrels (1, 2) and back down to the south wall while the
# gauges fill.
# shellcheck disable=SC2317  # called through record
play_cellar() {
  cat <<'EOF'
0.15 Return
0.6 -
2.5 Down
2.5 Right
0.2 a
0.4 -
0.2 z
1.5 -
1.5 Up
0.2 z
1 -
2.5 Left
2 Down
6 -
EOF
}

# Both end alike: F1, a name typed into the file selector and Enter; then
# the picture is left to settle.
ending() {
  cat <<EOF
0.15 F1
0.7 -
type $1
0.3 -
0.15 Return
1 -
EOF
}

# --- one play -----------------------------------------------------------------

silent_home=$work/home
# shellcheck source=tests/checks/lib/alsa.sh
. "$here/tests/checks/lib/alsa.sh"
write_asoundrc "$silent_home"

# record NAME FILTER WINDOWED STEPS-FUNCTION BOX...: plays the steps in a
# copy of the quest (Engine.ini from the two bytes) while the game records;
# the real window's last frame is left in $work/NAME.real.ppm, the play's
# length in seconds in $play_seconds.
record() {
  local name=$1 filter=$2 windowed=$3 steps=$4 dir=$work/$1 windows keys view start status
  shift 4
  rm -rf "$dir"
  cp -r "${play_quest:-$quest}" "$dir"
  printf '%b' "\\x$filter\\x$windowed\\x00\\x00\\x00" >"$dir/Engine.ini"
  (cd "$dir" && exec env -u XDG_CACHE_HOME HOME="$silent_home" ENGINE_PATCHES=none \
      ENGINE_DEBUG=1 ENGINE_RECORD="$work/$name.rec" "$engine") >"$work/$name.log" 2>&1 &
  engine_pid=$!
  if ! windows=$(wait_window "$engine_pid" game_window "$windowed"); then
    fail "$name: the game never showed its window ($(tail -n 1 "$work/$name.log"))"
    stop_engine
    return 1
  fi
  read -r keys view <<<"$windows"
  sleep 0.5   # the first map drawn
  start=$(now_ms)
  { "$steps"; ending "$name.png"; } | play "$keys"
  if ! still_frame "$view" "$work/$name.real.ppm" "$@"; then
    fail "$name: the picture at the play's end did not hold still"
  fi
  play_seconds=$((($(now_ms) - start) / 1000))
  # Escape, and Z to the question before quitting (which leaves the last
  # frame as it was).
  printf '0.2 Escape\n0.3 -\n0.2 z\n' | play "$keys"
  for _ in $(seq 1 50); do
    kill -0 "$engine_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$engine_pid" 2>/dev/null; then
    fail "$name: still running 5 s after Escape"
    stop_engine
    return 1
  fi
  wait "$engine_pid"
  status=$?
  engine_pid=
  if [ "$status" != 0 ] || [ ! -s "$work/$name.rec" ]; then
    fail "$name: the game ended with status $status, recording $(stat -c %s "$work/$name.rec" 2>/dev/null || echo missing) ($(tail -n 1 "$work/$name.log"))"
    return 1
  fi
  ok "$name: a play of $play_seconds s recorded ($(stat -c %s "$work/$name.rec") bytes), Escape ends it with status 0"
  [ "$play_seconds" -ge 20 ] || fail "$name: the play lasted $play_seconds s, less than 20"
}

# selector_ticks FILE NAME: the game ticks (timer 0, the first installed)
# the file selector's wait delivered, read from its event in the recording:
# 'f', 1 (a name confirmed), the path's length and bytes (the path ends in
# NAME, which the recording holds nowhere else), the mask of the timers that
# fired, then a varint count for each. Empty when not found.
selector_ticks() {
  local file=$1 name=$2 at byte count=0 shift_bits=0
  local -a b
  at=$(LC_ALL=C grep -obUaF "$name" "$file" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] || return
  read -r -a b <<<"$(od -An -tu1 -v -j $((at + ${#name})) -N 6 "$file")"
  [ ${#b[@]} -gt 0 ] || return
  if (( (b[0] & 1) == 0 )); then echo 0; return; fi
  for byte in "${b[@]:1}"; do
    count=$((count | (byte & 127) << shift_bits))
    shift_bits=$((shift_bits + 7))
    (( byte < 128 )) && break
  done
  echo "$count"
}

# check_replay NAME PAGES STATE-TEST: replays NAME's recording and compares
# it with the real play: status, last frame, screenshot, state and pages.
check_replay() {
  local name=$1 pages=$2 test=$3 dir=$work/$1 out=$work/$1.replay d size
  local -a page_shot=()
  [ "$pages" = 0 ] || page_shot=(--shot "page:$pages:$out/page-last.bmp")
  mkdir -p "$out/shots"
  "$tool" run --replay "$work/$name.rec" --quest "$dir" --state "$out/state.json" \
      --shot "end:$out/end.bmp" "${page_shot[@]}" \
      --shot "page:$((pages + 1)):$out/page-extra.bmp" --screenshots "$out/shots" \
      >"$out/stdout" 2>"$out/stderr"
  local status=$?
  if [ $status = 0 ]; then
    ok "$name: the replay reaches the recorded final state ($(head -c 200 "$out/stdout" | sed 's/.*: //'))"
  else
    fail "$name: the replay exits $status: $(head -c 400 "$out/stderr")"
  fi
  # A blank window would match a blank replay: the house has a few dozen
  # colours even in NORMAL.
  local colours
  colours=$("$pixels" colours "$work/$name.real.ppm" 2>/dev/null || echo 0)
  if [ "$colours" -lt 16 ]; then
    fail "$name: the real window's last frame has $colours colours: not the house"
  elif [ -s "$out/end.bmp" ] && convert "$out/end.bmp" -depth 8 "ppm:$out/end.ppm" &&
     d=$("$pixels" same "$work/$name.real.ppm" "$out/end.ppm"); then
    ok "$name: the replay's last frame equals the real window's ($colours colours), reduced to the game's picture"
  else
    fail "$name: the replay's last frame is not the real window's: ${d:-no end shot}"
  fi
  # The screenshot: in the play's folder, the game's picture at its size,
  # the same as the replay's and, the house holding still, the last frame.
  local real_shot=$dir/$name.png
  size=$(identify -format '%wx%h' "$real_shot" 2>/dev/null)
  if [ "$size" = "$picture_size" ]; then
    ok "$name: F1 and the typed name wrote $name.png ($size) in the play's folder"
  else
    fail "$name: F1 left ${size:-no picture} at $real_shot, not $picture_size"
  fi
  if [ -n "$size" ] && convert "$real_shot" -depth 8 "ppm:$out/f1.ppm" &&
     [ -s "$out/shots/$name.png" ] && convert "$out/shots/$name.png" -depth 8 "ppm:$out/f1.replay.ppm" &&
     d=$("$pixels" same "$out/f1.ppm" "$out/f1.replay.ppm") &&
     d=$("$pixels" same "$out/f1.ppm" "$work/$name.real.ppm"); then
    ok "$name: the replay's screenshot equals the play's, and both the last frame"
  else
    fail "$name: screenshots differ: ${d:-the replay wrote no $name.png}"
  fi
  # The selector stays open over a second (the name is typed slowly): its
  # wait delivers the ticks of that time, as a pause or a text page does,
  # and the pass that opened it clears them; none wait to run a pass at once.
  local ticks
  ticks=$(selector_ticks "$work/$name.rec" "$name.png")
  if [ -n "$ticks" ] && [ "$ticks" -ge 15 ]; then
    ok "$name: the file selector's wait delivered the $ticks game ticks that came while it was open"
  else
    fail "$name: the file selector's wait delivered ${ticks:-no recorded} game ticks, not the 15 or more of the time it was open"
  fi
  if jq -e "$test" "$out/state.json" >/dev/null 2>&1; then
    ok "$name: the play went its way: $test"
  else
    fail "$name: the state is not what the play is for ($test): $(jq -c '{map, menu_state, hero: (.hero | {x, y, hp, mp, gold, items})}' "$out/state.json" 2>/dev/null)"
  fi
  if [ "$pages" = 0 ] && [ ! -e "$out/page-extra.bmp" ]; then
    ok "$name: no text page shown, as the play reads none"
  elif [ "$pages" != 0 ] && [ -s "$out/page-last.bmp" ] && [ ! -e "$out/page-extra.bmp" ]; then
    ok "$name: text pages shown and turned: $pages, as the play reads them"
  else
    fail "$name: not $pages text pages (page $pages: $([ -s "$out/page-last.bmp" ] && echo shown || echo missing), page $((pages + 1)): $([ -e "$out/page-extra.bmp" ] && echo shown || echo none))"
  fi
  echo "replay: $name: hero level $(jq '.hero.level' "$out/state.json" 2>/dev/null), experience $(jq '.hero.exp' "$out/state.json" 2>/dev/null) after the fight, $(jq '.pass' "$out/state.json" 2>/dev/null) passes"
}

# against_demo NAME: the demo quest as built (the child wanders) is not the
# quest recorded: the replay refuses it, and forced, it diverges.
against_demo() {
  local name=$1 out=$work/$1.demo
  mkdir -p "$out"
  "$tool" run --replay "$work/$name.rec" --quest "$demo_quest" --state "$out/state.json" >/dev/null 2>"$out/stderr"
  local status=$?
  if [ $status = 1 ] && grep -q 'House.map' "$out/stderr"; then
    ok "$name: against the demo quest as built the replay refuses, naming Maps/House.map"
  else
    fail "$name: against the demo quest as built the replay exits $status: $(head -c 300 "$out/stderr")"
  fi
  "$tool" run --replay "$work/$name.rec" --quest "$demo_quest" --force --state "$out/state.json" >/dev/null 2>"$out/stderr"
  status=$?
  if [ $status = 1 ] && grep -q 'diverges in pass [0-9]' "$out/stderr"; then
    ok "$name: forced, it diverges: $(grep -o 'diverges in pass [0-9]*' "$out/stderr" | head -n 1)"
  else
    fail "$name: forced against the demo quest as built the replay exits $status: $(head -c 300 "$out/stderr")"
  fi
}

# --- the two plays ------------------------------------------------------------

check_start=$(now_ms)

picture_size=320x240
if record village 00 01 play_village 0 0 640 480 2; then
  check_replay village 4 '.map == "House.map" and .menu_state == 0 and .hero.gold == 0 and .hero.items == [[0, 2]] and .hero.mp == 997'
  against_demo village
fi

picture_size=640x480
if record house 03 00 play_house $(( (screen_w - 640) / 2 )) $(( (screen_h - 480) / 2 )) 640 480 1; then
  check_replay house 1 '.map == "House.map" and .menu_state == 0 and .hero.gold == 0 and .hero.items == [[0, 1]] and .hero.hp == 51 and .hero.mp == 997'
fi

picture_size=320x240
if play_quest=$cellar_quest window_title="The Village" record cellar 00 01 play_cellar 0 0 640 480 2; then
  check_replay cellar 0 '.map == "Dungeon.map" and .menu_state == 0 and .hero.mp == 20 and .hero.hp == 120 and .rules.finished == 0'
fi

echo "replay: the whole check took $((($(now_ms) - check_start) / 1000)) s after Xvfb started"
finish
