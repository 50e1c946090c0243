#!/usr/bin/env bash
# cmake --install puts everything in its place, the installed launcher starts
# the demo from a prefix under the user's home (under its own Xvfb), and
# engine-tool follows the usual command-line conventions.
set -u
cd "$(dirname "$0")/../.." || exit 1
home=$(mktemp -d)
prefix=$home/.local
# shellcheck source=tests/checks/lib/xvfb.sh
. tests/checks/lib/xvfb.sh
game_pid=
cleanup() {
  [ -n "$game_pid" ] && stop_pid "$game_pid"
  stop_xvfb
  rm -rf "$home"
}
trap cleanup EXIT
passed=0 failed=0
check() {   # check "what" command...
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then passed=$((passed + 1)); else echo "FAIL $what"; failed=$((failed + 1)); fi
}
status_is() {   # status_is N command...
  local want=$1; shift
  "$@" >/dev/null 2>&1
  [ $? -eq "$want" ]
}

cmake --install build --prefix "$prefix" >/dev/null
for f in bin/engine bin/engine-tool bin/engine-play bin/engine-demo share/engine/art/Tilesets/Village.bmp \
         share/engine/demo-quest/Engine.prj share/engine/demo-quest/Maps/Village.map \
         share/engine/demo-quest/Quest.ini share/engine/demo-quest/Maps/Dungeon.map \
         share/applications/engine-demo.desktop share/icons/hicolor/32x32/apps/engine-demo.png \
         share/doc/engine/README.md; do
  check "installed $f" test -e "$prefix/$f"
done
check "no settings file installed" test ! -e "$prefix/share/engine/demo-quest/Engine.ini"
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry is valid" desktop-file-validate "$prefix/share/applications/engine-demo.desktop"
fi
check "the installed quest passes the linter" "$prefix/bin/engine-tool" lint "$prefix/share/engine/demo-quest"
desktop=$prefix/share/applications/engine-demo.desktop
check "the desktop entry runs the installed launcher" grep -qx "Exec=\"$prefix/bin/engine-demo\"" "$desktop"
check "no configure-time path in the launcher" sh -c "! grep -q '/usr/local' '$prefix/bin/engine-demo'"

# The launcher as the desktop would start it: from another folder, with only
# the user's HOME, a settings file already saved (windowed, no filter) in the
# player's settings folder so the game opens straight away. The installed
# quest gets no file of the player's.
launcher_starts() {
  local config=$home/.config/engine/village-demo w
  mkdir -p "$config"
  printf '\000\001\000\000\000' >"$config/Engine.ini"
  (cd / && exec env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
     "$(sed -n 's/^Exec="\(.*\)"$/\1/p' "$desktop")" >"$home/game.out" 2>"$home/game.err") &
  game_pid=$!
  if ! w=$(wait_window "$game_pid" demo_window --onlyvisible); then
    echo "launcher: no game window; it said: $(cat "$home/game.err")"
    return 1
  fi
  [ -d "$home/.local/share/engine/players/village-demo" ] || { echo "launcher: no player folder"; return 1; }
  [ ! -e "$prefix/share/engine/demo-quest/Engine.ini" ] || { echo "launcher: settings written into the quest"; return 1; }
  sleep 1
  kill -0 "$game_pid" 2>/dev/null || { echo "launcher: the game ended at once"; return 1; }
}
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xdpyinfo >/dev/null; then
  if start_xvfb "$home/xvfb.log" 121 170; then
    if launcher_starts; then passed=$((passed + 1)); else echo "FAIL the installed launcher starts the game"; failed=$((failed + 1)); fi
  else
    echo "FAIL Xvfb does not start here ($(tail -n 1 "$home/xvfb.log"))"; failed=$((failed + 1))
  fi
else
  echo "FAIL Xvfb, xdotool or xdpyinfo missing (apt-get install xvfb xdotool x11-utils)"; failed=$((failed + 1))
fi

tool="$prefix/bin/engine-tool"
check "--version" status_is 0 "$tool" --version
check "--version names the tool" sh -c "'$tool' --version | grep -q '^engine-tool [0-9]'"
check "--help" status_is 0 "$tool" --help
check "no command: usage, status 2" status_is 2 "$tool"
check "unknown command: status 2" status_is 2 "$tool" frobnicate
check "usage goes to stderr" sh -c "'$tool' 2>&1 >/dev/null | grep -q '^usage:'"
for cmd in run lint soak render-map map scale store text save new bundle; do
  check "$cmd --help" status_is 0 "$tool" "$cmd" --help
  check "$cmd --help on stdout" sh -c "'$tool' $cmd --help 2>/dev/null | grep -q 'usage'"
  check "$cmd with a bad option: status 2" status_is 2 "$tool" "$cmd" --no-such-option
done

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
