#!/bin/bash
# A maker's game under its own Xvfb server: with ENGINE_WATCH=1 the game
# shows a map saved anew within a second, the hero where it stood; a map
# that cannot be read shows a banner and the game goes on; a text saved
# anew shows the next time it is read.
# Usage: tests/checks/reload.sh [BUILD_DIR]   (default build/)
# RELOAD_SHOTS=DIR keeps the screenshots there as PNG.
set -u

if [ -z "${RELOAD_CHECK_TIMED:-}" ]; then
  RELOAD_CHECK_TIMED=1 exec timeout -k 10 "${RELOAD_TIMEOUT:-120}" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "reload: no build folder ${1:-$here/build}"; echo "0 passed, 1 failed"; exit 1; }
engine=$build/engine
tool=$build/engine-tool
still_quest=$build/tests/window/still-quest
pixels=$build/tests/window/window-pixels
shots_dir=${RELOAD_SHOTS:-}

passed=0 failed=0
ok()   { echo "ok   $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
}

for t in Xvfb xdpyinfo xdotool import convert; do
  command -v "$t" >/dev/null || { echo "reload: skipped: $t is missing (apt-get install xvfb x11-utils xdotool imagemagick)"; finish; }
done
for f in "$engine" "$tool" "$still_quest" "$pixels"; do
  [ -x "$f" ] || { echo "reload: $f is missing; build the project first"; failed=1; finish; }
done

work=$(mktemp -d)
# shellcheck source=tests/checks/lib/xvfb.sh
. "$here/tests/checks/lib/xvfb.sh"
cleanup() {
  stop_engine
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "reload: gave up: out of time"; failed=$((failed + 1)); finish' TERM INT

if ! start_xvfb "$work/xvfb.log" 121 170 1280x1024; then
  echo "reload: skipped: Xvfb does not start here ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
  finish
fi

now_ms() { date +%s%3N; }

# shot WINDOW OUT.ppm: the window reduced to the game's 320 x 240 (a NORMAL
# window is 960 x 720 on this screen).
shot() {
  timeout 10 import -window "$1" -depth 8 "ppm:$2" 2>/dev/null &&
    "$pixels" reduce "$2" 0 0 960 720 3 "$2" >/dev/null || return 1
  if [ -n "$shots_dir" ]; then
    mkdir -p "$shots_dir"
    convert "$2" "$shots_dir/$(basename "$2" .ppm).png"
  fi
}

# wait_same WINDOW EXPECTED.ppm OUT.ppm SECONDS: shots until one equals the
# picture; the time it took is in $took_ms, the last difference in $diff.
wait_same() {
  local start end
  start=$(now_ms)
  end=$((start + $4 * 1000))
  while :; do
    if shot "$1" "$3" && diff=$("$pixels" same "$3" "$2"); then
      took_ms=$(($(now_ms) - start))
      return 0
    fi
    [ "$(now_ms)" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# The still quest, started on (15, 12) rather than where Engine.prj says:
# NORMAL, in a window.
quest=$work/quest
if ! "$still_quest" "$quest" >/dev/null 2>&1 || ! "$still_quest" --changed-map "$work/Changed.map"; then
  fail "still-quest could not write its quest"
  finish
fi
printf '\x00\x01\x00\x00\x00' >"$quest/Engine.ini"
cp -r "$quest" "$work/changed"
cp "$work/Changed.map" "$work/changed/Maps/Start.map"
headless() {
  timeout 60 "$tool" run --quest "$1" --map Start.map --at 15,12 --filter 0 --depth 16 \
      --shot "1:$work/headless.bmp" >/dev/null 2>"$work/headless.err" && convert "$work/headless.bmp" -depth 8 "ppm:$2"
}
if ! headless "$quest" "$work/before.ppm" || ! headless "$work/changed" "$work/after.ppm"; then
  fail "the runner drew no picture: $(tail -n 1 "$work/headless.err")"
  finish
fi
"$pixels" same "$work/before.ppm" "$work/after.ppm" >/dev/null && fail "the changed map looks like the old one"

(cd "$quest" && ENGINE_WATCH=1 ENGINE_START_MAP=Start.map ENGINE_START_AT=15,12 exec "$engine" >"$work/game.out" 2>"$work/game.err") &
engine_pid=$!
w=$(wait_window "$engine_pid" engine_window --onlyvisible)
if [ -z "$w" ] || ! wait_same "$w" "$work/before.ppm" "$work/shot.ppm" 10; then
  fail "the game never showed the runner's first frame: ${diff:-no window} ($(tail -n 1 "$work/game.err"))"
  finish
fi

# 1. A map saved anew (as an editor does: a new file moved over the name).
cp "$work/Changed.map" "$quest/Maps/.Start.map.new" && mv "$quest/Maps/.Start.map.new" "$quest/Maps/Start.map"
if wait_same "$w" "$work/after.ppm" "$work/shot.ppm" 3; then
  if [ "$took_ms" -le 1000 ]; then
    ok "a saved map shows within a second ($took_ms ms), the hero where it stood"
  else
    fail "a saved map showed only after $took_ms ms"
  fi
else
  fail "the saved map never showed as the runner draws it: $diff"
fi

# 2. A map cut short: a banner, the reason on stderr, the game goes on with
# the map it had.
head -c 100 "$work/Changed.map" >"$quest/Maps/.Start.map.new" && mv "$quest/Maps/.Start.map.new" "$quest/Maps/Start.map"
banner=0
for _ in $(seq 1 40); do
  if shot "$w" "$work/broken.ppm" && ! "$pixels" same "$work/broken.ppm" "$work/after.ppm" >/dev/null; then
    banner=1
    break
  fi
  sleep 0.05
done
if [ "$banner" = 1 ]; then ok "a broken map shows a banner"; else fail "no banner after a broken map"; fi
if grep -q "not reloaded: ./Maps/Start.map: " "$work/game.err"; then
  ok "the reason is on stderr: $(grep "not reloaded" "$work/game.err" | head -n 1)"
else
  fail "no reason on stderr: $(tail -n 2 "$work/game.err")"
fi
if wait_same "$w" "$work/after.ppm" "$work/shot.ppm" 5 && kill -0 "$engine_pid" 2>/dev/null; then
  ok "after the banner the game goes on with the last good map"
else
  fail "the game did not go on after a broken map: ${diff:-}"
fi
stop_engine

# 3. A text is read each time it is shown: the character above (6, 3) says
# the words saved last. Walked into from above, the hero stops against it.
cp -r "$work/changed" "$work/talk"
printf 'Saved anew.\n' >"$work/talk/Texts/Hello.txt"
printf '30 DOWN\n1 Z\n10 -\n' >"$work/talk.script"
page() {
  rm -f "$work/page.bmp"
  timeout 60 "$tool" run --quest "$1" --map Start.map --at 6,3 --filter 0 --depth 16 --script "$work/talk.script" \
      --shot "page:1:$work/page.bmp" >/dev/null 2>"$work/headless.err" && convert "$work/page.bmp" -depth 8 "ppm:$2"
}
if ! page "$work/changed" "$work/page-old.ppm" || ! page "$work/talk" "$work/page-new.ppm"; then
  fail "the runner showed no text page: $(tail -n 1 "$work/headless.err")"
else
  (cd "$work/changed" && ENGINE_WATCH=1 ENGINE_START_MAP=Start.map ENGINE_START_AT=6,3 exec "$engine" >"$work/talk.out" 2>"$work/talk.err") &
  engine_pid=$!
  w=$(wait_window "$engine_pid" engine_window --onlyvisible)
  talk() {
    xdotool windowfocus "$w" 2>/dev/null
    xdotool keydown Down; sleep 2.5; xdotool keyup Down; sleep 0.2
    xdotool keydown z; sleep 0.1; xdotool keyup z
  }
  if [ -n "$w" ] && talk && wait_same "$w" "$work/page-old.ppm" "$work/shot.ppm" 5; then
    # The page ends with Z; then the file changes and the same talk again.
    sleep 0.3; xdotool keydown z; sleep 0.1; xdotool keyup z; sleep 0.5
    cp "$work/talk/Texts/Hello.txt" "$work/changed/Texts/Hello.txt"
    xdotool keydown z; sleep 0.1; xdotool keyup z
    if wait_same "$w" "$work/page-new.ppm" "$work/shot.ppm" 5; then
      ok "a changed text shows the next time the character is talked to"
    else
      fail "the second talk did not show the changed text: $diff"
    fi
  else
    fail "the first talk did not show the text page as the runner does: ${diff:-no window}"
  fi
  stop_engine
fi

finish
