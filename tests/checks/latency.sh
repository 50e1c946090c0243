#!/bin/bash
# How long a key press takes to show on screen, in the real game under its
# own Xvfb server (1920 x 1080): key-latency presses Right and Left in turn
# with XTEST at random moments (spread evenly over the phases of the game's
# tick, in random order) and polls the window's pixels until the
# picture changes, in the tests' still quest (a view that changes only when
# the hero walks), in a NORMAL window and SUPER EAGLE full screen. Reports
# the median, 90th percentile and worst of LATENCY_PRESSES (default 40)
# presses per mode. The aim is a median of 40 ms and a worst of 80 ms (one
# pass is 66.7 ms); since a busy machine only adds delay, the check fails
# only at twice that: a median over 80 ms or a worst over 160 ms.
# LATENCY_ALL=1 measures every filter, windowed and full screen.
# Usage: tests/checks/latency.sh [BUILD_DIR]   (default build/)
set -u

if [ -z "${LATENCY_CHECK_TIMED:-}" ]; then
  limit=120
  [ -n "${LATENCY_ALL:-}" ] && limit=330   # eight modes, not two
  LATENCY_CHECK_TIMED=1 exec timeout -k 10 "${LATENCY_TIMEOUT:-$limit}" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "latency: no build folder ${1:-$here/build}"; echo "0 passed, 1 failed"; exit 1; }
engine=$build/engine
still_quest_tool=$build/tests/window/still-quest
presser=$build/tests/window/key-latency
presses=${LATENCY_PRESSES:-40}
median_limit=80 worst_limit=160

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
    echo "latency: skipped: $t is not installed (apt-get install xvfb xdotool x11-utils)"
    finish
  fi
done
for f in "$engine" "$still_quest_tool" "$presser"; do
  if [ ! -x "$f" ]; then
    echo "latency: $f is missing; build the project first (key-latency needs libx11-dev libxext-dev libxtst-dev)"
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
trap 'echo "latency: gave up: out of time"; failed=$((failed + 1)); finish' TERM INT

if ! start_xvfb "$work/xvfb.log" 171 220 1920x1080; then
  echo "latency: skipped: Xvfb does not start here ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
  finish
fi
home=$work/home
write_asoundrc "$home"
if ! "$still_quest_tool" "$work/still-quest" >/dev/null 2>&1; then
  fail "still-quest could not write its quest"
  finish
fi

echo "latency: Xvfb on $DISPLAY (1920x1080); $presses presses a mode; key to picture, ms"
modes=("normal-window 00 01" "eagle-fullscreen 03 00")
if [ -n "${LATENCY_ALL:-}" ]; then
  modes=("normal-window 00 01" "normal-fullscreen 00 00" "double-window 01 01" "double-fullscreen 01 00"
         "2xsai-window 02 01" "2xsai-fullscreen 02 00" "eagle-window 03 01" "eagle-fullscreen 03 00")
fi
for mode in "${modes[@]}"; do
  read -r label filter windowed <<<"$mode"
  quest=$work/quest-$label
  cp -r "$work/still-quest" "$quest"
  printf "\\x$filter\\x$windowed\\x00\\x00\\x00" >"$quest/Engine.ini"
  (cd "$quest" && exec env -u ALLEGRO HOME="$home" ENGINE_PATCHES=none "$engine") >"$work/$label.log" 2>&1 &
  engine_pid=$!
  if ! window=$(wait_window "$engine_pid" screen_window "$windowed"); then
    fail "$label: the game never showed its window ($(tail -n 1 "$work/$label.log"))"
    stop_engine
    continue
  fi
  sleep 1.5   # start-up done
  if ! "$presser" "$window" Right Left "$presses" >"$work/$label.times" 2>"$work/$label.err"; then
    fail "$label: key-latency failed ($(tail -n 1 "$work/$label.err"))"
    stop_engine
    continue
  fi
  stop_engine
  read -r median p90 worst < <(tail -n 1 "$work/$label.times")
  echo "latency: $label: median $median, p90 $p90, worst $worst"
  if awk -v m="$median" -v w="$worst" -v ml="$median_limit" -v wl="$worst_limit" 'BEGIN { exit !(m > ml || w > wl) }'; then
    fail "$label: median $median ms, worst $worst ms (limits $median_limit and $worst_limit)"
  else
    ok "$label: median $median ms, worst $worst ms"
  fi
done
finish
