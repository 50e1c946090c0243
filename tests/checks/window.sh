#!/bin/bash
# Real-window tests: the game itself under its own Xvfb server, driven with
# xdotool keys and read back with screenshots.
#   - the setup dialog (no Engine.ini): what Escape and the keyboard write,
#     and the mode the game then opens (last, the dialog on a 1920 x 1080
#     screen: four times its canvas);
#   - on a 1280 x 1024 screen, each filter mode opens full screen with its
#     picture enlarged by a whole factor and centred on black, and windowed
#     at the largest whole multiple inside 90% of the screen; the picture,
#     reduced by its factor, equals the headless runner's first frame, pixel
#     for pixel in the game's 16-bit colours;
#   - holding Right walks the hero as far as the runner says;
#   - F5 saves, and F9 after a walk brings the first frame back;
#   - a missing Engine.prj, a cut map and a missing map show their alert
#     and exit with 1;
#   - Escape after a pass asks before quitting, Escape answers no, Z yes;
#   - a quest with a title names the window; its title screen's Settings
#     reopen the window at the new size at once, write Engine.ini, and the
#     recording of it replays.
# Usage: tests/checks/window.sh [BUILD_DIR]   (default build/)
# WINDOW_SHOTS=DIR keeps every screenshot there as PNG; WINDOW_TIMEOUT
# (seconds, default 300) bounds the whole check.
set -u

if [ -z "${WINDOW_CHECK_TIMED:-}" ]; then
  # Nothing below may hang the test run: the whole check has five minutes.
  WINDOW_CHECK_TIMED=1 exec timeout -k 10 "${WINDOW_TIMEOUT:-300}" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "window: no build folder ${1:-$here/build}"; echo "0 passed, 1 failed"; exit 1; }
engine=$build/engine
tool=$build/engine-tool
still_quest=$build/tests/window/still-quest
pixels=$build/tests/window/window-pixels
shots_dir=${WINDOW_SHOTS:-}

passed=0 failed=0
ok()   { echo "ok   $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
}

# --- tools ------------------------------------------------------------------

x_tools=(Xvfb xdpyinfo xdotool xwininfo import convert)
missing_tools() {
  local t
  for t in "${x_tools[@]}"; do command -v "$t" >/dev/null || echo "$t"; done
}
if [ -n "$(missing_tools)" ]; then
  # The test setup installs these; try once more here for a bare machine.
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo -n)
  if command -v apt-get >/dev/null; then
    { "${sudo_cmd[@]}" apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
        xvfb xauth xdotool x11-utils imagemagick; } >/dev/null 2>&1
  fi
  if [ -n "$(missing_tools)" ]; then
    echo "window: skipped: cannot install $(missing_tools | tr '\n' ' ')(apt-get install xvfb xauth xdotool x11-utils imagemagick)"
    finish
  fi
fi
for f in "$engine" "$tool" "$still_quest" "$pixels"; do
  if [ ! -x "$f" ]; then
    echo "window: $f is missing; build the project first"
    failed=1
    finish
  fi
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
trap 'echo "window: gave up: out of time"; failed=$((failed + 1)); finish' TERM INT

# --- the X server -------------------------------------------------------------

screen_w=1280 screen_h=1024
if ! start_xvfb "$work/xvfb.log" 71 120 "${screen_w}x${screen_h}"; then
  echo "window: skipped: Xvfb does not start here ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
  finish
fi
echo "window: Xvfb on $DISPLAY"

# --- helpers ------------------------------------------------------------------

# now_ms: milliseconds since the epoch.
now_ms() { date +%s%3N; }

# run_engine DIR: starts the game in DIR; sets engine_pid.
run_engine() {
  (cd "$1" && exec "$engine" >"$1.out" 2>"$1.err") &
  engine_pid=$!
  engine_start=$(now_ms)
}

# game_window [TITLE]: the visible window titled TITLE (default "engine",
# a quest's without a title) (10 s at most). Polled here rather than with
# --sync, which looks only twice a second.
game_window() {
  local end w
  end=$(($(now_ms) + 10000))
  while [ "$(now_ms)" -lt "$end" ]; do
    w=$(timeout 5 xdotool search --onlyvisible --name "^${1:-engine}\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.02
  done
  return 1
}

# press WINDOW KEY...: held for 0.1 s each, so a poll cannot miss them.
press() {
  local w=$1 k
  shift
  xdotool windowfocus "$w" 2>/dev/null
  for k in "$@"; do
    xdotool keydown "$k"
    sleep 0.1
    xdotool keyup "$k"
    sleep 0.1
  done
}

# shot WINDOW FILE.ppm: a screenshot of the window (and a PNG copy when kept).
shot() {
  timeout 10 import -window "$1" -depth 8 "ppm:$2" 2>/dev/null || return 1
  if [ -n "$shots_dir" ]; then
    mkdir -p "$shots_dir"
    convert "$2" "$shots_dir/$(basename "$2" .ppm).png"
  fi
}

# to_ppm IN OUT: any picture as an 8-bit PPM.
to_ppm() { convert "$1" -depth 8 "ppm:$2"; }

# wait_picture WINDOW EXPECTED.ppm OUT.ppm [X Y W H FACTOR]: screenshots
# until one equals the expected picture (5 s at most); with a box, the shot
# is the picture enlarged FACTOR times into that box on black, and OUT is
# the shot reduced back. The last difference is in $picture_diff, the time
# since the game started in $picture_ms.
wait_picture() {
  local end
  end=$(($(now_ms) + 5000))
  while :; do
    if shot "$1" "$3" && { [ $# -lt 8 ] || picture_diff=$("$pixels" reduce "$3" "${@:4:5}" "$3"); } &&
       picture_diff=$("$pixels" same "$3" "$2"); then
      picture_ms=$(($(now_ms) - engine_start))
      return 0
    fi
    [ "$(now_ms)" -ge "$end" ] && return 1
    sleep 0.1
  done
}

# wait_exit SECONDS: waits for the engine to end; its status is in
# $exit_status, or returns 1 (and kills it) when it is still running.
wait_exit() {
  for _ in $(seq 1 $(($1 * 10))); do
    if ! kill -0 "$engine_pid" 2>/dev/null; then
      wait "$engine_pid"
      exit_status=$?
      engine_pid=
      return 0
    fi
    sleep 0.1
  done
  stop_engine
  return 1
}

# geometry WINDOW: its size as WxH.
geometry() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry:/ {print $2}'; }

# write_ini BYTE... DIR: Engine.ini in DIR from hex bytes.
write_ini() {
  local out=${!#} hex="" b
  for b in "${@:1:$#-1}"; do hex="$hex\\x$b"; done
  printf "%b" "$hex" >"$out/Engine.ini"
}

hexdump_file() { od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# headless PASS FILTER OUT.ppm [SCRIPT]: the runner's picture after PASS.
headless() {
  local bmp=$work/headless.bmp
  rm -f "$bmp"
  timeout 60 "$tool" run --quest "$work/still" --filter "$2" --depth 16 \
      ${4:+--script "$4"} --shot "$1:$bmp" >/dev/null 2>"$work/headless.err" &&
    [ -s "$bmp" ] && to_ppm "$bmp" "$3"
}

new_case() {
  rm -rf "${work:?}/${1:?}"
  cp -r "$work/still" "$work/$1"
  echo "$work/$1"
}

# --- the quest ----------------------------------------------------------------

if ! "$still_quest" "$work/still" >/dev/null 2>&1; then
  fail "still-quest could not write its quest"
  finish
fi

# Its first view must not change by itself, or no screenshot could match.
printf '90 -\n' >"$work/idle.script"
for f in 0 1 2 3; do
  if headless 1 "$f" "$work/first$f.ppm" "$work/idle.script" &&
     headless 90 "$f" "$work/late$f.ppm" "$work/idle.script"; then
    if d=$("$pixels" same "$work/first$f.ppm" "$work/late$f.ppm"); then
      ok "runner, filter $f: the first view stays still for 90 passes"
    else
      fail "runner, filter $f: the first view changes by itself: $d"
    fi
  else
    fail "runner, filter $f: no picture ($(tail -n 1 "$work/headless.err"))"
  fi
done

# --- 1. the setup dialog ------------------------------------------------------

# dialog_case NAME EXPECTED_BYTES KEYS...: no Engine.ini (an empty one when
# $empty_ini is set), keys to the dialog, then the bytes written. Leaves the
# game running; sets $dir.
dialog_case() {
  local name=$1 want=$2 w got
  shift 2
  dir=$(new_case "$name")
  rm -f "$dir/Engine.ini"
  [ -n "${empty_ini:-}" ] && : >"$dir/Engine.ini"
  run_engine "$dir"
  w=$(game_window)
  if [ -z "$w" ]; then fail "$name: no dialog window"; return 1; fi
  # The dialog's 320 x 240 canvas, enlarged by the largest whole factor
  # inside 90% of the screen (3 on 1280 x 1024, 4 on 1920 x 1080).
  local f=$(( screen_w * 9 / 3200 < screen_h * 9 / 2400 ? screen_w * 9 / 3200 : screen_h * 9 / 2400 ))
  if [ "$(geometry "$w")" != "$((320 * f))x$((240 * f))" ]; then
    fail "$name: the dialog window is $(geometry "$w"), not $((320 * f))x$((240 * f))"; return 1
  fi
  if [ -n "${empty_ini:-}" ]; then
    [ -f "$dir/Engine.ini" ] && [ ! -s "$dir/Engine.ini" ] || fail "$name: Engine.ini changed while the dialog is open"
  elif [ -e "$dir/Engine.ini" ] || [ -L "$dir/Engine.ini" ]; then
    fail "$name: Engine.ini should not exist while the dialog is open"
  fi
  # The dialog: a white box of 240 x 160 canvas pixels at (40, 40) on black.
  local white=0 colours=0
  for _ in $(seq 1 50); do
    if shot "$w" "$work/$name.dialog.ppm"; then
      white=$("$pixels" count "$work/$name.dialog.ppm" $((40 * f)) $((40 * f)) $((240 * f)) $((160 * f)) 255 255 255)
      colours=$("$pixels" colours "$work/$name.dialog.ppm")
      [ "$colours" -ge 2 ] && [ "$white" -ge $((19200 * f * f)) ] && break
    fi
    sleep 0.1
  done
  if [ "$colours" -lt 2 ] || [ "$white" -lt $((19200 * f * f)) ]; then
    fail "$name: the screenshot shows no dialog ($colours colours, $white white pixels in the box)"
    return 1
  fi
  if [ $# -gt 1 ]; then
    press "$w" "${@:1:$#-1}"
    shot "$w" "$work/$name.keys.ppm"
    if "$pixels" same "$work/$name.keys.ppm" "$work/$name.dialog.ppm" >/dev/null; then
      fail "$name: the dialog looks the same after ${*:1:$#-1}"
    fi
  fi
  press "$w" "${@: -1}"
  for _ in $(seq 1 50); do
    [ "$(stat -c %s "$dir/Engine.ini" 2>/dev/null)" = 5 ] && break
    sleep 0.1
  done
  got=$(hexdump_file "$dir/Engine.ini")
  if [ "$got" = "$want" ]; then
    ok "$name: keys $* write $want"
  else
    fail "$name: keys $* wrote '$got', not '$want'"
    return 1
  fi
}

# end_game WINDOW NAME: Escape, and Z to the question before quitting,
# end the game with status 0.
end_game() {
  press "$1" Escape
  sleep 0.3
  press "$1" z 2>/dev/null
  if ! wait_exit 5; then
    fail "$2: still running 5 s after Escape"
  elif [ "$exit_status" != 0 ]; then
    fail "$2: Escape ended the game with status $exit_status"
  else
    ok "$2: Escape ends the game with status 0"
  fi
}

# fullscreen_window: the game's full-screen window (an unnamed one covering
# the screen) and the screen-sized view in it, as "PARENT CHILD": full
# screen opens at the desktop's own size.
fullscreen_window() {
  local parent child size="${screen_w}x${screen_h}+0+0"
  for _ in $(seq 1 50); do
    parent=$(xwininfo -root -children 2>/dev/null | awk -v s="$size" '/\(has no name\)/ && index($0, " " s " ") {print $1; exit}')
    if [ -n "$parent" ]; then
      child=$(xwininfo -id "$parent" -children 2>/dev/null | awk -v s="$size" 'index($0, " " s " ") {print $1; exit}')
      if [ -n "$child" ] && xwininfo -id "$parent" | grep -q IsViewable; then
        echo "$parent $child"
        return 0
      fi
    fi
    sleep 0.1
  done
  return 1
}

# Full screen on 1280 x 1024: the 320 x 240 picture four times (1280 x 960),
# the filter modes' 640 x 480 twice, both at (0, 32).
full_box=(0 32 1280 960)
if dialog_case dialog-escape "00 00 00 00 00" Escape; then
  # NORMAL, full screen: the game fills the screen's width with its view.
  if read -r parent child < <(fullscreen_window); then
    if wait_picture "$child" "$work/first0.ppm" "$work/fullscreen.ppm" "${full_box[@]}" 4; then
      ok "dialog-escape: full screen at ${screen_w}x${screen_h}, the view 4x at 1280x960+0+32, first frame equals the runner's"
    else
      fail "dialog-escape: full-screen frame is not the runner's enlarged 4x: $picture_diff"
    fi
    end_game "$parent" dialog-escape
  else
    fail "dialog-escape: no full-screen window of ${screen_w}x${screen_h}"
  fi
fi
stop_engine

# An empty Engine.ini (earlier versions left one when stopped in the dialog)
# counts as missing: the dialog asks again.
if empty_ini=1 dialog_case empty-ini "00 00 00 00 00" Escape; then
  if read -r parent child < <(fullscreen_window); then
    end_game "$parent" empty-ini
  else
    fail "empty-ini: no full-screen window of ${screen_w}x${screen_h} after the dialog"
  fi
fi
stop_engine

# List focused at first: Down Down selects 2xSAI; Tab moves to the check box,
# space checks it; then Escape, or Tab to Ok and Enter.
for variant in escape ok; do
  if [ $variant = escape ]; then keys=(Down Down Tab space Escape); else keys=(Down Down Tab space Tab Return); fi
  if dialog_case "dialog-2xsai-$variant" "02 02 00 00 00" "${keys[@]}"; then
    w=$(game_window)
    size=$(geometry "$w")
    if [ "$size" = 640x480 ] && wait_picture "$w" "$work/first2.ppm" "$work/dialog-2xsai-$variant.game.ppm"; then
      ok "dialog-2xsai-$variant: the game opens windowed at 640x480 with the runner's 2xSAI frame"
    else
      fail "dialog-2xsai-$variant: the game window is '$size', its frame: ${picture_diff:-none}"
    fi
    end_game "$w" "dialog-2xsai-$variant"
  fi
  stop_engine
done

# --- 2. the four filter modes -------------------------------------------------

# Full screen: each mode's picture enlarged by a whole factor and centred.
for f in 1 2 3; do
  name=full$f
  dir=$(new_case "$name")
  write_ini "0$f" 00 00 00 00 "$dir"
  run_engine "$dir"
  if read -r parent child < <(fullscreen_window); then
    if wait_picture "$child" "$work/first$f.ppm" "$work/$name.ppm" "${full_box[@]}" 2; then
      ok "$name: full screen, the 640x480 picture 2x at 1280x960+0+32 equals the runner's"
    else
      fail "$name: full-screen frame is not the runner's enlarged 2x: $picture_diff"
    fi
    end_game "$parent" "$name"
  else
    fail "$name: no full-screen window of ${screen_w}x${screen_h}"
  fi
  stop_engine
done

# Windows on 1280 x 1024: NORMAL 3x (960 x 720), the filter modes 1x.
windowed_values=(01 02 01 02)   # both values a hand-made file may hold
for f in 0 1 2 3; do
  name=filter$f
  dir=$(new_case "$name")
  write_ini "0$f" "${windowed_values[$f]}" 00 00 00 "$dir"
  want=640x480 factor=1
  [ $f = 0 ] && want=960x720 factor=3
  run_engine "$dir"
  w=$(game_window)
  if [ -z "$w" ]; then fail "$name: no window"; stop_engine; continue; fi
  size=$(geometry "$w")
  window_ms=$(($(now_ms) - engine_start))
  if [ "$size" = "$want" ]; then ok "$name: the window is $size"; else fail "$name: the window is '$size', not $want"; fi
  if wait_picture "$w" "$work/first$f.ppm" "$work/$name.ppm" 0 0 "${want%x*}" "${want#*x}" $factor; then
    ok "$name: the first frame, reduced by $factor, equals the runner's at 5-6-5 (window found after ${window_ms} ms, frame matched after ${picture_ms} ms)"
    # The scalers' pictures are their own, not plain doubling.
    if [ $f -ge 2 ] && "$pixels" same "$work/$name.ppm" "$work/first1.ppm" >/dev/null; then
      fail "$name: the frame equals the doubled one: no scaler at work"
    fi
    if d=$("$pixels" depth16 "$work/$name.ppm"); then
      ok "$name: every pixel is a 16-bit colour"
    else
      fail "$name: not drawn in 16 bits: $d"
    fi
    sleep 1
    if shot "$w" "$work/$name.later.ppm" &&
       d=$("$pixels" reduce "$work/$name.later.ppm" 0 0 "${want%x*}" "${want#*x}" $factor "$work/$name.later.ppm") &&
       d=$("$pixels" same "$work/$name.later.ppm" "$work/first$f.ppm"); then
      ok "$name: the frame is unchanged a second later"
    else
      fail "$name: the frame changed a second later: $d"
    fi
  else
    fail "$name: the window never showed the runner's first frame: $picture_diff"
  fi
  end_game "$w" "$name"
done

# --- 3. walking ---------------------------------------------------------------

# walk_right NAME W H FACTOR: holds Right for 0.5 s in the window $w (whose
# picture is W x H at FACTOR) and leaves the shot, reduced to the picture,
# in $work/NAME.after.ppm.
walk_right() {
  press "$w"      # focus only
  xdotool keydown Right
  sleep 0.5
  xdotool keyup Right
  sleep 0.5
  shot "$w" "$work/$1.after.ppm" && "$pixels" reduce "$work/$1.after.ppm" 0 0 "$2" "$3" "$4" "$work/$1.after.ppm" >/dev/null
}

# runner_match NAME FILTER WHAT: that shot must be the runner's picture
# after some number (1 to 20) of passes of Right; WHAT names the picture.
runner_match() {
  local k
  for k in $(seq 1 20); do
    printf '%d RIGHT\n3 -\n' "$k" >"$work/$1.script"
    headless $((k + 3)) "$2" "$work/$1.$k.ppm" "$work/$1.script" || break
    if "$pixels" same "$work/$1.after.ppm" "$work/$1.$k.ppm" >/dev/null; then
      ok "$1: 0.5 s of Right gives $3 after $k passes of Right"
      return
    fi
  done
  fail "$1: the picture after 0.5 s of Right is not $3 after any of 1 to 20 passes of Right"
}

# A NORMAL window is 960 x 720 here (shots are reduced by 3 to the view),
# a SUPER EAGLE one 640 x 480. SUPER EAGLE rescales only the rows around
# what changed and the window takes only the changed parts: after the walk
# the window must still be the runner's whole picture.
for walk in "walk 0 960 720 3" "walk3 3 640 480 1"; do
  read -r name f pw ph factor <<<"$walk"
  dir=$(new_case "$name")
  write_ini "0$f" 01 00 00 00 "$dir"
  run_engine "$dir"
  w=$(game_window)
  if [ -z "$w" ] || ! wait_picture "$w" "$work/first$f.ppm" "$work/$name.before.ppm" 0 0 "$pw" "$ph" "$factor"; then
    fail "$name: the game never showed its first frame"
    stop_engine
    continue
  fi
  walk_right "$name" "$pw" "$ph" "$factor"
  if [ "$f" = 0 ]; then
    # The hero's cells are flat colours: standing down (8, 8, 8), standing
    # right (56, 8, 8); its 16 x 32 body starts at view (158, 84).
    start_body=$("$pixels" count "$work/walk.before.ppm" 158 84 16 32 8 8 8)
    left_behind=$("$pixels" count "$work/walk.after.ppm" 158 84 16 32 8 8 8)
    moved=$("$pixels" count "$work/walk.after.ppm" 174 84 146 32 56 8 8)
    if [ "$start_body" = 512 ] && [ "$left_behind" = 0 ] && [ "$moved" = 512 ]; then
      ok "walk: the hero's body left its start and stands facing right, further right"
    else
      fail "walk: hero pixels: $start_body at the start before, $left_behind there after, $moved facing right beyond it (want 512, 0, 512)"
    fi
  fi
  # The same walk in the runner: held for some number of passes.
  runner_match "$name" "$f" "the runner's picture in filter $f"
  end_game "$w" "$name"
  stop_engine
done

# --- 3b. saving and loading -----------------------------------------------------

# F5 writes Save.dat; after a walk, F9 puts the hero back where it stood, so
# once the banner has gone the picture is the first frame again.
dir=$(new_case save)
write_ini 00 01 00 00 00 "$dir"
run_engine "$dir"
w=$(game_window)
# A NORMAL window is 960 x 720 here: shots are reduced by 3 to the view.
if [ -n "$w" ] && wait_picture "$w" "$work/first0.ppm" "$work/save.before.ppm" 0 0 960 720 3; then
  press "$w" F5
  sleep 0.3
  size=$(stat -c %s "$dir/Save.dat" 2>/dev/null)
  if [ "$size" = 166 ]; then
    ok "save: F5 writes a 166-byte Save.dat in the quest folder"
  else
    fail "save: after F5 Save.dat is ${size:-missing} (want 166 bytes); stderr: $(tail -n 1 "$dir.err")"
  fi
  xdotool keydown Right
  sleep 0.5
  xdotool keyup Right
  sleep 0.2
  shot "$w" "$work/save.walked.ppm" &&
    "$pixels" reduce "$work/save.walked.ppm" 0 0 960 720 3 "$work/save.walked.ppm" >/dev/null
  press "$w" F9
  sleep 1.5
  if "$pixels" same "$work/save.walked.ppm" "$work/first0.ppm" >/dev/null; then
    fail "save: the walk did not move the hero"
  elif wait_picture "$w" "$work/first0.ppm" "$work/save.after.ppm" 0 0 960 720 3; then
    ok "save: F9 after a walk shows the first frame again once the banner has gone"
  else
    fail "save: the picture after F9 is not the first frame: $picture_diff"
  fi
  end_game "$w" save
else
  fail "save: the game never showed its first frame"
fi
stop_engine

# --- 4. fatal data problems ---------------------------------------------------

# alert_case NAME MESSAGE: the game shows an alert (a white box centred on
# black), waits, and ends with status 1 after Enter. The game is started.
alert_case() {
  local name=$1 message=$2 w size white
  w=$(game_window)
  if [ -z "$w" ]; then fail "$name: no window"; stop_engine; return; fi
  size=$(geometry "$w")
  # Its white box covers the middle of the window.
  for _ in $(seq 1 50); do
    white=0
    shot "$w" "$work/$name.ppm" &&
      white=$("$pixels" count "$work/$name.ppm" $((${size%x*} / 2 - 40)) $((${size#*x} / 2 - 20)) 80 40 255 255 255)
    [ "$white" -gt 500 ] && break
    sleep 0.1
  done
  sleep 0.3   # it must still be waiting for the button
  if ! kill -0 "$engine_pid" 2>/dev/null; then
    fail "$name: the game ended without waiting for the alert's button"
    return
  fi
  if [ "$white" -gt 500 ] && grep -qF "$message" "$dir.err"; then
    ok "$name: the alert \"$message\" is shown"
  else
    fail "$name: no alert \"$message\" ($white white pixels mid-window; stderr: $(tail -n 1 "$dir.err"))"
  fi
  press "$w" Return
  if ! wait_exit 5; then
    fail "$name: still running 5 s after Enter"
  elif [ "$exit_status" = 1 ]; then
    ok "$name: Enter ends the game with status 1"
  else
    fail "$name: Enter ended the game with status $exit_status, not 1"
  fi
}

dir=$(new_case no-prj)
write_ini 00 01 00 00 00 "$dir"
rm -f "$dir/Engine.prj"
run_engine "$dir"
alert_case no-prj "File Engine.prj not found"

dir=$(new_case cut-map)
write_ini 01 01 00 00 00 "$dir"
truncate -s 5000 "$dir/Maps/Start.map"
run_engine "$dir"
alert_case cut-map "Cannot use file: ./Maps/Start.map"

# A start file naming a map that is not there: the same box as a warp to it.
dir=$(new_case missing-map)
write_ini 00 01 00 00 00 "$dir"
{ printf '\x05\x07Nowhere.map'; head -c 69 /dev/zero; } >"$dir/Engine.prj"
run_engine "$dir"
alert_case missing-map "Cannot find file: ./Maps/Nowhere.map as a map"


# --- the question before quitting, the title screen and its settings -----------

# Escape after a walk asks; Escape answers no and the game goes on; Z quits.
dir=$(new_case question)
write_ini 00 02 00 00 00 "$dir"
run_engine "$dir"
w=$(game_window)
if [ -n "$w" ]; then
  sleep 0.5
  press "$w" Escape
  sleep 1
  if kill -0 "$engine_pid" 2>/dev/null; then ok "question: Escape after a pass asks, the game waits"; else fail "question: Escape quit at once"; fi
  press "$w" Escape
  sleep 1
  if kill -0 "$engine_pid" 2>/dev/null; then ok "question: Escape answers no"; else fail "question: Escape to the question quit"; fi
  end_game "$w" question
else
  fail "question: no game window"
fi

# A quest with a title: the window bears it and the title screen opens;
# Settings, Right: Double size, a 640 x 480 window at once and Engine.ini
# written; the recording of it replays.
dir=$(new_case settings)
write_ini 00 02 00 00 00 "$dir"
printf '[quest]\ntitle = Still Quest\n' >"$dir/Quest.ini"
(cd "$dir" && ENGINE_RECORD="$work/settings.rec" exec "$engine" >"$dir.out" 2>"$dir.err") &
engine_pid=$!
w=$(game_window "Still Quest")
if [ -n "$w" ] && [ "$(geometry "$w")" = 960x720 ]; then
  ok "settings: the window bears the quest's title, 960x720 with Sharp pixels"
  sleep 0.5
  press "$w" Down z Right
  size=
  for _ in $(seq 1 30); do size=$(geometry "$w"); [ "$size" = 640x480 ] && break; sleep 0.1; done
  [ "$size" != 640x480 ] && w2=$(game_window "Still Quest") && size=$(geometry "$w2") && w=$w2
  if [ "$size" = 640x480 ]; then ok "settings: Double size reopens the window at 640x480 at once"; else fail "settings: the window is '$size' after Double size"; fi
  got=$(hexdump_file "$dir/Engine.ini")
  if [ "$got" = "01 02 00 00 00" ]; then ok "settings: Engine.ini holds $got"; else fail "settings: Engine.ini holds '$got'"; fi
  press "$w" Escape Up z
  sleep 0.5
  end_game "$w" settings
  if out=$("$tool" run --quest "$dir" --replay "$work/settings.rec" 2>&1) && [[ $out == *"the final state matches"* ]]; then
    ok "settings: the recording replays to the same state"
  else
    fail "settings: the replay: $out"
  fi
else
  fail "settings: no window titled 'Still Quest' of 960x720 ($( [ -n "$w" ] && geometry "$w"))"
  stop_engine
fi

# --- the setup dialog at 1920 x 1080 -------------------------------------------
# Legible on a large screen: the canvas four times (1280 x 960), its box drawn.
stop_engine
stop_xvfb
screen_w=1920 screen_h=1080
if start_xvfb "$work/xvfb1080.log" 71 120 "${screen_w}x${screen_h}"; then
  if dialog_case dialog-1080 "00 00 00 00 00" Escape; then
    ok "dialog-1080: the dialog at 1280x960 on a ${screen_w}x${screen_h} screen"
  fi
  stop_engine
else
  fail "dialog-1080: Xvfb does not start at ${screen_w}x${screen_h} ($(tail -n 1 "$work/xvfb1080.log" 2>/dev/null))"
fi

finish
