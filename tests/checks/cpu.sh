#!/bin/bash
# What the real game costs on a player's machine, under its own Xvfb server
# with a 1920 x 1080 screen, without a sound device, in the demo's village
# (characters wander, the pond ripples): in every filter (NORMAL, DOUBLE
# SIZE, 2xSAI, SUPER EAGLE), windowed and full screen, first standing still
# for CPU_SECONDS (default 3), then walking (Down, which scrolls the view,
# then Up, held) as long. For each, the CPU time the game took from /proc as a share of one
# core, per thread with its wakeups a second, and apart from it the X
# server's share (it converts and copies what the game sends).
# A guard, not an aim: fails when a mode's game or X server share is over
# twice what it measured when the check was written (the LIMITS table; the
# aim standing still is 2% for the game), since other work on the machine
# only adds time. A reading over its limit is taken once more, and the lower
# one counts. CPU_LIMIT_SCALE (default 1) multiplies every limit.
# When `pv` and freepats are installed, one more run plays the music
# through Allegro's software synthesiser into an ALSA `file` device that
# drains at a sound card's rate, and prints what the synthesiser adds
# (information only).
# Usage: tests/checks/cpu.sh [BUILD_DIR]   (default build/; needs engine and
# the demo-quest target built)
set -u

if [ -z "${CPU_CHECK_TIMED:-}" ]; then
  CPU_CHECK_TIMED=1 exec timeout -k 10 "${CPU_TIMEOUT:-240}" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "cpu: no build folder ${1:-$here/build}"; echo "0 passed, 1 failed"; exit 1; }
engine=$build/engine
demo_quest=$build/demo-quest
quest_src=$demo_quest   # the quest measure copies from
seconds=${CPU_SECONDS:-3}
scale=${CPU_LIMIT_SCALE:-1}

passed=0 failed=0
ok()   { echo "ok   $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
}

for t in Xvfb xdpyinfo xdotool xwininfo; do
  if ! command -v "$t" >/dev/null; then
    echo "cpu: skipped: $t is not installed (apt-get install xvfb xdotool x11-utils)"
    finish
  fi
done
for f in "$engine" "$demo_quest/Engine.prj"; do
  if [ ! -e "$f" ]; then
    echo "cpu: $f is missing; build the engine and the demo-quest target first"
    failed=1
    finish
  fi
done

work=$(mktemp -d)
# shellcheck source=tests/checks/lib/xvfb.sh
. "$here/tests/checks/lib/xvfb.sh"
# shellcheck source=tests/checks/lib/alsa.sh
. "$here/tests/checks/lib/alsa.sh"
cleanup() {
  stop_engine
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "cpu: gave up: out of time"; failed=$((failed + 1)); finish' TERM INT

# --- the X server (a display of our own, as the window check does) -----------

if ! start_xvfb "$work/xvfb.log" 121 170 1920x1080; then
  echo "cpu: skipped: Xvfb does not start here ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
  finish
fi

# --- helpers ------------------------------------------------------------------

# A home whose ALSA default device cannot be opened, so no sound driver
# runs; ENGINE_PATCHES=none keeps the software synthesiser off as well.
silent_home=$work/home-silent
write_asoundrc "$silent_home"

# end_game WINDOW: Escape, and Z to the question before quitting, as a
# player would end it; 5 s at most.
end_game() {
  xdotool windowfocus "$1" 2>/dev/null
  xdotool keydown Escape
  sleep 0.2
  xdotool keyup Escape
  sleep 0.3
  xdotool key z
  for _ in $(seq 1 50); do
    kill -0 "$engine_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$engine_pid" 2>/dev/null; then
    stop_engine
    return 1
  fi
  wait "$engine_pid"
  local status=$?
  engine_pid=
  return $status
}

# snapshot PID: one line per thread of PID: tid name cpu-ns switches.
snapshot() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" -v name="$(cat "$t/comm" 2>/dev/null)" -v ns="$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)" '
      /^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ { s += $2 }
      END { if (ns != "") print tid, name, ns, s }' "$t/status" 2>/dev/null
  done
}

now_ns() { date +%s%N; }

# share LABEL WHAT BEFORE AFTER WALL PID: prints each thread's share of one
# core and wakeups; the sum goes to $work/total.
share() {
  awk -v wall="$5" -v pid="$6" -v label="$1 $2" '
    NR == FNR { ns[$1] = $3; sw[$1] = $4; next }
    ($1 in ns) {
      cpu = ($3 - ns[$1]) * 100 / wall
      wakes = ($4 - sw[$1]) * 1e9 / wall
      sum += cpu
      n++
      if (label !~ / x$/)
        printf "cpu:   %-32s %-16s %6.2f%%  %7.1f wakeups/s\n", label, ($1 == pid ? "main" : $2 " #" n), cpu, wakes
    }
    END { printf "%.2f\n", sum > "/dev/stderr" }' "$3" "$4" 2>"$work/total" >>"$work/threads-$label"
  cat "$work/total"
}

# window_keys WINDOW xdotool-ARGS...: keys to the game's window.
window_keys() {
  local w=$1
  shift
  xdotool windowfocus "$w" 2>/dev/null
  xdotool "$@"
}

# span WHAT WINDOW: game and X server snapshots over $seconds, standing or
# walking; sets game_share and x_share.
span() {
  local what=$1 window=$2 t0 t1
  t0=$(now_ns); snapshot "$engine_pid" >"$work/before"; snapshot "$xvfb_pid" >"$work/xbefore"
  if [ "$what" = walking ]; then
    local half
    half=$(awk -v s="$seconds" 'BEGIN { print s / 2 }')
    # Down from the start scrolls the view: every pixel changes.
    window_keys "$window" keydown Down; sleep "$half"; window_keys "$window" keyup Down
    window_keys "$window" keydown Up; sleep "$half"; window_keys "$window" keyup Up
  else
    sleep "$seconds"
  fi
  t1=$(now_ns); snapshot "$engine_pid" >"$work/after"; snapshot "$xvfb_pid" >"$work/xafter"
  game_share=$(share "$label" "$what" "$work/before" "$work/after" "$((t1 - t0))" "$engine_pid")
  x_share=$(share "$label" "$what x" "$work/xbefore" "$work/xafter" "$((t1 - t0))" "$xvfb_pid")
}

# measure LABEL FILTER WINDOWED HOME [VAR=VALUE...]: starts the game, lets it
# settle, and measures it standing, then walking. Sets stand_game, stand_x,
# walk_game, walk_x.
measure() {
  local label=$1 filter=$2 windowed=$3 home=$4
  shift 4
  local quest=$work/quest-$label
  stand_game='' stand_x='' walk_game='' walk_x=''
  : >"$work/threads-$label"
  rm -rf "$quest"
  cp -r "$quest_src" "$quest"
  printf "\\x$filter\\x$windowed\\x00\\x00\\x00" >"$quest/Engine.ini"
  (cd "$quest" && exec env -u XDG_CACHE_HOME -u ALLEGRO HOME="$home" "$@" "$engine") \
    >"$work/$label.log" 2>&1 &
  engine_pid=$!
  local window
  if ! window=$(wait_window "$engine_pid" screen_window "$windowed"); then
    fail "$label: the game never showed its window ($(tail -n 1 "$work/$label.log"))"
    stop_engine
    return 1
  fi
  sleep 1.5   # start-up done, every timer running
  span standing "$window"
  stand_game=$game_share stand_x=$x_share
  span walking "$window"
  walk_game=$game_share walk_x=$x_share
  if ! kill -0 "$engine_pid" 2>/dev/null; then
    fail "$label: the game ended during the measurement ($(tail -n 1 "$work/$label.log"))"
    engine_pid=
    return 1
  fi
  end_game "$window" || fail "$label: Escape did not end the game with status 0"
}

above() { awk -v a="$1" -v b="$2" -v s="$scale" 'BEGIN { exit !(a > b * s) }'; }
lower() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }

# --- every filter, windowed and full screen -----------------------------------

# label filter windowed, then the limits (twice what the check measured when
# it was written, % of one core): game standing, X standing, game walking,
# X walking.
LIMITS=(
  "normal-window        00 01  2.6  1.2  3.8  2.9"
  "normal-fullscreen    00 00  2.5  1.2  4.0  3.2"
  "double-window        01 01  3.0  1.2  4.2  2.6"
  "double-fullscreen    01 00  3.0  1.2  4.0  2.6"
  "2xsai-window         02 01  3.0  1.2  4.7  2.6"
  "2xsai-fullscreen     02 00  3.0  1.2  5.2  2.6"
  "eagle-window         03 01  3.1  1.2  5.0  2.6"
  "eagle-fullscreen     03 00  3.0  1.2  4.8  2.8"
)

echo "cpu: Xvfb on $DISPLAY (1920x1080); the village, $seconds s standing, then $seconds s walking"
printf 'cpu: %-20s %13s %13s %13s %13s\n' mode "game stand" "X stand" "game walk" "X walk"
silent_normal=
for row in "${LIMITS[@]}"; do
  read -r label filter windowed l_sg l_sx l_wg l_wx <<<"$row"
  measure "$label" "$filter" "$windowed" "$silent_home" ENGINE_PATCHES=none || continue
  # Over a limit: once more, and the lower of each reading counts.
  if above "$stand_game" "$l_sg" || above "$stand_x" "$l_sx" || above "$walk_game" "$l_wg" || above "$walk_x" "$l_wx"; then
    read -r a b c d <<<"$stand_game $stand_x $walk_game $walk_x"
    echo "cpu: $label read $a% $b% $c% $d%; measuring once more"
    measure "$label" "$filter" "$windowed" "$silent_home" ENGINE_PATCHES=none || continue
    stand_game=$(lower "$a" "$stand_game"); stand_x=$(lower "$b" "$stand_x")
    walk_game=$(lower "$c" "$walk_game"); walk_x=$(lower "$d" "$walk_x")
  fi
  [ "$label" = normal-window ] && silent_normal=$stand_game
  printf 'cpu: %-20s %12s%% %12s%% %12s%% %12s%%\n' "$label" "$stand_game" "$stand_x" "$walk_game" "$walk_x"
  [ -n "${CPU_THREADS:-}" ] && cat "$work/threads-$label"
  bad=
  above "$stand_game" "$l_sg" && bad+=" game standing $stand_game% (limit $l_sg%)"
  above "$stand_x" "$l_sx" && bad+=" X standing $stand_x% (limit $l_sx%)"
  above "$walk_game" "$l_wg" && bad+=" game walking $walk_game% (limit $l_wg%)"
  above "$walk_x" "$l_wx" && bad+=" X walking $walk_x% (limit $l_wx%)"
  if [ -n "$bad" ]; then
    fail "$label:$bad"
  else
    ok "$label: within twice the written figures"
  fi
done

# --- with music (information only) --------------------------------------------

# ALSA's default device is a `file` plugin whose output pv drains at the
# rate of a 44.1 kHz 16-bit stereo card, so the synthesiser runs as it would
# for a sound card.
if command -v pv >/dev/null && [ -d /usr/share/midi/freepats ] && [ -n "$silent_normal" ]; then
  music_home=$work/home-music
  write_asoundrc "$music_home" /dev/null
  if measure normal-window-music 00 01 "$music_home" env -u ENGINE_PATCHES; then
    if grep -q 'no software MIDI' "$work/normal-window-music.log"; then
      echo "cpu: the software synthesiser did not start: $(grep -m1 'no software MIDI' "$work/normal-window-music.log")"
    else
      echo "cpu: with music: $stand_game% of one core standing; the synthesiser and its sound driver add $(awk -v a="$stand_game" -v b="$silent_normal" 'BEGIN { printf "%.2f", a - b }')% to the silent $silent_normal%"
    fi
  fi
else
  echo "cpu: no run with music (needs pv and freepats: apt-get install pv freepats)"
fi

finish
