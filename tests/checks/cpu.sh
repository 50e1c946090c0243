#!/bin/bash
# What the real game costs standing still, under its own Xvfb server, no key
# pressed, in NORMAL and SUPER EAGLE, windowed and full screen, without a
# sound device: first in a small quest whose view holds still (the tests'
# still quest), then in the demo's village, where characters wander and the
# pond ripples. For each, the CPU time the process took over CPU_SECONDS
# (default 10) from /proc, as a share of one core, and per thread its share
# and its wakeups a second (voluntary and involuntary context switches).
# Fails when a mode of the small quest takes more than CPU_LIMIT percent
# (default 3): a guard well clear of machine noise; the aim is 1. The
# village's figures are information.
# When `pv` and freepats are installed, one more run plays the music
# through Allegro's software synthesiser into an ALSA `file` device that
# drains at a sound card's rate, and prints what the synthesiser adds
# (information only).
# Usage: tests/checks/cpu.sh [BUILD_DIR]   (default build/; needs engine,
# still-quest and the demo-quest target built)
set -u

if [ -z "${CPU_CHECK_TIMED:-}" ]; then
  CPU_CHECK_TIMED=1 exec timeout -k 10 "${CPU_TIMEOUT:-300}" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "cpu: no build folder ${1:-$here/build}"; echo "0 passed, 1 failed"; exit 1; }
engine=$build/engine
demo_quest=$build/demo-quest
still_quest_tool=$build/tests/window/still-quest
quest_src=$demo_quest   # the quest measure copies from
seconds=${CPU_SECONDS:-10}
limit=${CPU_LIMIT:-3}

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
for f in "$engine" "$still_quest_tool" "$demo_quest/Engine.prj"; do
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

if ! start_xvfb "$work/xvfb.log" 121 170; then
  echo "cpu: skipped: Xvfb does not start here ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
  finish
fi

# --- helpers ------------------------------------------------------------------

# A home whose ALSA default device cannot be opened, so no sound driver
# runs; ENGINE_PATCHES=none keeps the software synthesiser off as well.
silent_home=$work/home-silent
write_asoundrc "$silent_home"

# game_window WINDOWED: the game's window (or its full-screen window) once
# it exists.
# shellcheck disable=SC2317  # called through wait_window
game_window() {
  if [ "$1" = 01 ]; then
    engine_window --onlyvisible
  else
    xwininfo -root -children 2>/dev/null | awk '/\(has no name\).* 1024x768\+0\+0/ {print $1; exit}'
  fi
}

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

# snapshot: one line per thread of the game: tid name cpu-ns switches.
snapshot() {
  local t
  for t in /proc/"$engine_pid"/task/*; do
    awk -v tid="${t##*/}" -v name="$(cat "$t/comm" 2>/dev/null)" -v ns="$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)" '
      /^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ { s += $2 }
      END { if (ns != "") print tid, name, ns, s }' "$t/status" 2>/dev/null
  done
}

now_ns() { date +%s%N; }

# measure LABEL FILTER WINDOWED HOME [VAR=VALUE...]: starts the game, lets it
# settle, and prints its CPU share over $seconds. The total is in $total.
measure() {
  local label=$1 filter=$2 windowed=$3 home=$4
  shift 4
  local quest=$work/quest-$label
  total=
  rm -rf "$quest"
  cp -r "$quest_src" "$quest"
  printf "\\x$filter\\x$windowed\\x00\\x00\\x00" >"$quest/Engine.ini"
  (cd "$quest" && exec env -u XDG_CACHE_HOME -u ALLEGRO HOME="$home" "$@" "$engine") \
    >"$work/$label.log" 2>&1 &
  engine_pid=$!
  local window
  if ! window=$(wait_window "$engine_pid" game_window "$windowed"); then
    fail "$label: the game never showed its window ($(tail -n 1 "$work/$label.log"))"
    stop_engine
    return 1
  fi
  sleep 2   # start-up done, every timer running
  local t0 t1
  t0=$(now_ns); snapshot >"$work/before"
  sleep "$seconds"
  t1=$(now_ns); snapshot >"$work/after"
  if ! kill -0 "$engine_pid" 2>/dev/null; then
    fail "$label: the game ended during the measurement ($(tail -n 1 "$work/$label.log"))"
    engine_pid=
    return 1
  fi
  local pid=$engine_pid
  end_game "$window" || fail "$label: Escape did not end the game with status 0"
  # Per thread (threads the library starts take the names the engine gives
  # them; unnamed ones are listed by their order of birth).
  awk -v wall="$((t1 - t0))" -v pid="$pid" -v label="$label" '
    NR == FNR { ns[$1] = $3; sw[$1] = $4; next }
    ($1 in ns) {
      cpu = ($3 - ns[$1]) * 100 / wall
      wakes = ($4 - sw[$1]) * 1e9 / wall
      sum += cpu
      n++
      printf "cpu:   %-24s %-16s %6.2f%%  %7.1f wakeups/s\n", label, ($1 == pid ? "main" : $2 " #" n), cpu, wakes
    }
    END { printf "%.2f\n", sum > "/dev/stderr" }' "$work/before" "$work/after" 2>"$work/total"
  total=$(cat "$work/total")
}

above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# --- the four silent modes ----------------------------------------------------

modes=("normal-window 00 01" "normal-fullscreen 00 00" "eagle-window 03 01" "eagle-fullscreen 03 00")

echo "cpu: Xvfb on $DISPLAY; $seconds s standing still; limit $limit% of one core in the small quest"
if ! "$still_quest_tool" "$work/still-quest" >/dev/null 2>&1; then
  fail "still-quest could not write its quest"
  finish
fi
quest_src=$work/still-quest
for mode in "${modes[@]}"; do
  read -r label filter windowed <<<"$mode"
  measure "small-$label" "$filter" "$windowed" "$silent_home" ENGINE_PATCHES=none || continue
  # Other work on the machine only ever adds CPU time: a reading over the
  # limit is taken once more, and the lower of the two counts.
  if above "$total" "$limit"; then
    first=$total
    echo "cpu: small-$label read $first%; measuring once more"
    measure "small-$label" "$filter" "$windowed" "$silent_home" ENGINE_PATCHES=none || continue
    above "$total" "$first" && total=$first
  fi
  if above "$total" "$limit"; then
    fail "small-$label: $total% of one core standing still (limit $limit%)"
  else
    ok "small-$label: $total% of one core standing still"
  fi
done

# The village: what a player of the demo sees (information only).
quest_src=$demo_quest
silent_normal=
for mode in "${modes[@]}"; do
  read -r label filter windowed <<<"$mode"
  measure "$label" "$filter" "$windowed" "$silent_home" ENGINE_PATCHES=none || continue
  [ "$label" = normal-window ] && silent_normal=$total
  echo "cpu: village $label: $total% of one core standing still"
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
      echo "cpu: with music: $total% of one core; the synthesiser and its sound driver add $(awk -v a="$total" -v b="$silent_normal" 'BEGIN { printf "%.2f", a - b }')% to the silent $silent_normal%"
    fi
  fi
else
  echo "cpu: no run with music (needs pv and freepats: apt-get install pv freepats)"
fi

finish
