#!/bin/bash
# Plays the demo quest's music through the real engine and measures what
# comes out. The engine runs under Xvfb; ALSA's default device is a `file`
# plugin that writes 16-bit stereo at 44.1 kHz through `pv` at the rate of a
# sound card, so one second of the recording is one second of play. Keys
# come from xdotool, the numbers from sox.
# Usage: tests/checks/music.sh [BUILD_DIR]   (default build/; needs engine
# and the demo-quest target built; MUSIC_KEEP=1 keeps the recordings)
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
[ -d "$build" ] && build=$(cd "$build" && pwd)
engine=$build/engine
quest_src=$build/demo-quest
freepats=/usr/share/midi/freepats

for cmd in Xvfb xdotool xdpyinfo sox pv pat2dat; do
  if ! command -v "$cmd" >/dev/null; then
    echo "music: skipped ($cmd not installed; scripts/setup.sh --test installs xvfb xdotool x11-utils sox pv freepats)"
    exit 0
  fi
done
if [ ! -d "$freepats" ] || [ ! -f /usr/share/alsa/alsa.conf ]; then
  echo "music: skipped (no $freepats or ALSA configuration; apt-get install freepats libasound2)"
  exit 0
fi
for f in "$engine" "$quest_src/Engine.prj" "$quest_src/Musics"; do
  [ -e "$f" ] || { echo "music: $f missing; build the engine and the demo-quest target first"; exit 1; }
done

# Every second of a recording must be louder than this (digital silence is
# 0; the demo tunes measure about 0.02).
floor=0.003

work=$(mktemp -d)
# shellcheck source=tests/checks/lib/xvfb.sh
. "$here/tests/checks/lib/xvfb.sh"
# shellcheck source=tests/checks/lib/alsa.sh
. "$here/tests/checks/lib/alsa.sh"
engine_pid=
cleanup() {
  [ -n "$engine_pid" ] && stop_pid "$engine_pid"
  stop_xvfb
  if [ -n "${MUSIC_KEEP:-}" ]; then echo "music: recordings kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

if ! start_xvfb "$work/xvfb.log" 171 220; then
  echo "music: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi

passed=0 failed=0
# Allegro saves changed settings at exit into an allegro.cfg beside the
# program; the engine must leave none behind.
had_cfg=no
[ -e "$build/allegro.cfg" ] && had_cfg=yes
ok()   { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }

# A fresh quest copy with display settings (plain 320 x 240, windowed), so
# no setup dialog opens.
make_quest() {
  rm -rf "$1"
  cp -r "$quest_src" "$1"
  printf '\000\001\000\000\000' >"$1/Engine.ini"
}

# start_engine HOME QUEST [VAR=VALUE...]: runs the engine there; waits for
# its window (into $window). Returns nonzero when no window came.
start_engine() {
  local home=$1 quest=$2
  shift 2
  (cd "$quest" && exec env -u XDG_CACHE_HOME -u ENGINE_PATCHES -u ALLEGRO HOME="$home" "$@" "$engine") \
    >"$home/engine.log" 2>&1 &
  engine_pid=$!
  window=$(wait_window "$engine_pid" engine_window) || { cat "$home/engine.log"; return 1; }
  xdotool windowfocus "$window" 2>/dev/null
  return 0
}

# hold SECONDS KEY...: holds the keys together.
hold() {
  local t=$1
  shift
  xdotool windowfocus "$window" 2>/dev/null
  xdotool keydown "$@"
  sleep "$t"
  xdotool keyup "$@"
}

# Escape and Z to the question before quitting, then the engine's exit
# status (124 when it did not end in 15 s).
escape_engine() {
  hold 0.3 Escape
  sleep 0.3
  hold 0.2 z
  for _ in $(seq 150); do
    kill -0 "$engine_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$engine_pid" 2>/dev/null; then
    kill "$engine_pid"; wait "$engine_pid" 2>/dev/null; engine_pid=; return 124
  fi
  wait "$engine_pid"
  local status=$?
  engine_pid=
  return $status
}

# rms FILE [START LEN [EFFECT...]]: RMS amplitude of the recording, or of
# a part of it after sox effects.
rms() {
  local file=$1 trim=()
  if [ $# -ge 3 ]; then trim=(trim "$2" "$3"); shift 3; else shift $#; fi
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$file" -n "${trim[@]}" "$@" stat 2>&1 |
    awk '/^RMS +amplitude/ { print $3 }'
}

seconds_of() { echo $(( $(stat -c %s "$1") / 176400 )); }

above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# per_second FILE FROM TO: prints the lowest one-second RMS in [FROM, TO),
# then each second at or below the floor as "Ns:RMS".
per_second() {
  local s v lowest=1 quiet=
  for ((s = $2; s < $3; s++)); do
    v=$(rms "$1" "$s" 1)
    above "$lowest" "$v" && lowest=$v
    above "$v" "$floor" || quiet="$quiet ${s}s:$v"
  done
  echo "$lowest$quiet"
}

# --- 1. The village tune plays, the hero warps to the field, and the field
# tune goes on past its first end: not one silent second. The field tune
# (13.8 s) is told from the village one by its hi-hat: above 5 kHz it is
# about 5 times as loud.
home=$work/home1; quest=$work/quest1; rec=$work/play.raw
make_quest "$quest"; write_asoundrc "$home" "$rec"
if start_engine "$home" "$quest"; then
  sleep 3
  hold 0.75 Down
  hold 5 Right x        # runs east into the warp to Field.map
  sleep 18
  escape_engine; status=$?
  if [ $status -ne 0 ]; then
    fail "play: the engine ended with status $status"; cat "$home/engine.log"
  elif [ ! -s "$rec" ]; then
    fail "play: nothing was written to the sound device"; cat "$home/engine.log"
  else
    len=$(seconds_of "$rec")
    village=$(rms "$rec" 1 3)
    read -r lowest quiet <<<"$(per_second "$rec" 1 $((len - 1)))"
    change=
    for ((s = 1; s < len; s++)); do
      above "$(rms "$rec" "$s" 1 highpass 5000)" 0.0015 && { change=$s; break; }
    done
    index=$(ls "$home"/.cache/engine/gus-index-*.cfg 2>/dev/null | head -n1)
    if ! above "$village" "$floor"; then
      fail "play: the village tune is silent (RMS $village)"
    elif [ -n "$quiet" ]; then
      fail "play: silent seconds in $len s: $quiet"
    elif [ -z "$change" ] || [ "$change" -lt 5 ] || [ "$change" -gt 12 ]; then
      fail "play: no change to the field tune between 5 and 12 s (found: ${change:-none})"
    elif [ $((len - change)) -lt 16 ]; then
      fail "play: only $((len - change)) s of the field tune recorded, 16 wanted"
    elif ! above "$(rms "$rec" $((change + 14)) 2 highpass 5000)" 0.0015; then
      fail "play: the field tune did not come round again after 14 s"
    else
      ok "play: $len s recorded; RMS village 1-3 s $village; field from ${change} s, RMS $(rms "$rec" "$change" 14) in its first 14 s and $(rms "$rec" $((change + 14)) 2) after it came round; quietest second $lowest"
    fi
    [ -n "$index" ] || fail "play: no patch index was made from $freepats"
  fi
else
  fail "play: no window"
fi

# --- 2. No sound device: the game starts, changes maps and quits normally.
home=$work/home2; quest=$work/quest2
make_quest "$quest"; write_asoundrc "$home"
if start_engine "$home" "$quest"; then
  sleep 2
  hold 0.75 Down
  hold 5 Right x
  sleep 1
  if ! kill -0 "$engine_pid" 2>/dev/null; then
    wait "$engine_pid"; fail "no device: the engine ended early (status $?)"; engine_pid=
    cat "$home/engine.log"
  else
    escape_engine; status=$?
    # One plain line says what happened, and nothing else is printed (the
    # library's "Insufficient digital voices available" or ALSA's lines).
    said=$(cat "$home/engine.log")
    if [ $status -eq 0 ] && [ "$said" = "engine: no sound device: playing without music" ]; then
      ok "no device: the game ran silently and quit with status 0, saying only '$said'"
    else
      fail "no device: status $status"; cat "$home/engine.log"
    fi
  fi
else
  fail "no device: no window"
fi

# --- 3. ENGINE_PATCHES=none: the system MIDI set-up without a digital
# driver; nothing reaches the digital device.
home=$work/home3; quest=$work/quest3; rec=$work/none.raw
make_quest "$quest"; write_asoundrc "$home" "$rec"
if start_engine "$home" "$quest" ENGINE_PATCHES=none; then
  sleep 3
  escape_engine; status=$?
  if [ $status -ne 0 ]; then
    fail "none: status $status"; cat "$home/engine.log"
  elif [ -s "$rec" ] && above "$(rms "$rec")" 0; then
    fail "none: the digital device played (RMS $(rms "$rec"))"
  else
    ok "none: silent, status 0"
  fi
else
  fail "none: no window"
fi

# --- 4. A patches.dat in the quest folder comes before freepats: made for
# the house tune alone, it leaves the village silent and the house heard.
home=$work/home4; quest=$work/quest4; rec=$work/dat.raw
make_quest "$quest"; write_asoundrc "$home" "$rec"
# pat2dat reads index paths relative to the index: give it a copy beside
# links to the patch folders.
index=$(ls "$work"/home1/.cache/engine/gus-index-*.cfg 2>/dev/null | head -n1)
mkdir -p "$work/gus"
ln -s "$freepats/Tone_000" "$freepats/Drum_000" "$work/gus/"
[ -n "$index" ] && sed "s| $freepats/| |" "$index" >"$work/gus/default.cfg"
if [ -z "$index" ] ||
   ! pat2dat -o "$quest/patches.dat" "$work/gus/default.cfg" "$quest/Musics/House.mid" \
     >"$work/pat2dat.log" 2>&1; then
  fail "quest patches.dat: pat2dat could not make one from the freepats index"; cat "$work/pat2dat.log"
elif start_engine "$home" "$quest"; then
  sleep 3
  hold 1.5 Up           # through the door into House.map
  sleep 5
  escape_engine; status=$?
  before=$(rms "$rec" 1 2)
  after=$(rms "$rec" 6 2)
  if [ $status -ne 0 ]; then
    fail "quest patches.dat: status $status"; cat "$home/engine.log"
  elif above "$before" 0.0005 || ! above "$after" "$floor"; then
    fail "quest patches.dat: village RMS $before (want silence), house RMS $after (want sound)"
  else
    ok "quest patches.dat: village RMS $before, house RMS $after"
  fi
else
  fail "quest patches.dat: no window"
fi

if [ $had_cfg = no ] && [ -e "$build/allegro.cfg" ]; then
  fail "config: the engine wrote $build/allegro.cfg: $(tr '\n' ' ' <"$build/allegro.cfg")"
  rm -f "$build/allegro.cfg"
else
  ok "config: no allegro.cfg written beside the engine"
fi

echo "music: $passed passed, $failed failed"
[ $failed = 0 ]
