#!/bin/bash
# Shipping a quest, under a fresh HOME: engine-tool new makes a quest that
# lints clean and plays (its sign and its shop through the runner); bundle
# gives the same bytes twice, refuses a quest with lint errors or without
# an id; engine-play --install puts it under the user's data folder with a
# desktop entry whose command, started under Xvfb, plays it with F5's save
# in the player's folder and the installed quest unchanged; hostile
# archives install nothing; a quest for a newer engine is refused; an
# unwritable player folder is said and the game plays on. Last, the .deb is
# built, inspected and unpacked into a throwaway folder to start its demo,
# never installed into the machine.
# Usage: tests/checks/ship.sh [BUILD_DIR]   (default build/)
set -u

if [ -z "${SHIP_CHECK_TIMED:-}" ]; then
  SHIP_CHECK_TIMED=1 exec timeout -k 10 "${SHIP_TIMEOUT:-240}" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "ship: no build folder ${1:-$here/build}"; echo "0 passed, 1 failed"; exit 1; }
tool=$build/engine-tool
play=$build/engine-play

passed=0 failed=0
ok()   { echo "ok   $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
}
check() {   # check "what" command...
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then ok "$what"; else fail "$what"; fi
}

for t in Xvfb xdpyinfo xdotool python3 dpkg-deb cpack; do
  command -v "$t" >/dev/null || { fail "$t is not installed (scripts/setup.sh --test installs it)"; finish; }
done
for f in "$tool" "$play" "$build/engine" "$build/demo-quest/Engine.prj"; do
  [ -e "$f" ] || { fail "$f is missing; build everything first"; finish; }
done

home=$(mktemp -d)
# shellcheck source=tests/checks/lib/xvfb.sh
. "$here/tests/checks/lib/xvfb.sh"
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  stop_engine
  stop_xvfb
  rm -rf "$home"
}
trap cleanup EXIT
trap 'echo "ship: gave up: out of time"; failed=$((failed + 1)); finish' TERM INT

# Every command as a player's desktop would start it: only HOME, DISPLAY
# and a plain PATH.
as_user() { env -i HOME="$home" DISPLAY="${DISPLAY:-}" PATH=/usr/bin:/bin "$@"; }

# --- engine-tool new ---------------------------------------------------------
quest=$home/makers/ship-test
as_user "$tool" new "$quest" --title "Ship Test" >"$home/new.out" 2>&1 || { fail "new: $(cat "$home/new.out")"; finish; }
lint=$(as_user "$tool" lint "$quest" 2>&1)
if [ "$(tail -n 1 <<<"$lint")" = "0 error(s), 0 warning(s)" ]; then ok "new: the quest lints clean"; else fail "new: lint says: $lint"; fi
for f in source/Start.tmx source/Village.tsx Maps/Start.map Engine.prj Quest.ini README.md Texts/sign.txt Store/shop.sto; do
  check "new: $f" test -s "$quest/$f"
done
check "new: the id is made from the title" grep -qx 'id = ship-test' "$quest/Quest.ini"
check "new: the Tiled source compiles to the start map" sh -c \
  "'$tool' map import-tmx '$quest/source/Start.tmx' '$home/start.map' && cmp '$home/start.map' '$quest/Maps/Start.map'"
# The sign above the column left of the start, the shop's counter right of it.
printf '16 LEFT\n1 -\n12 UP\n1 -\n1 Z\n10 -\n' >"$home/sign.txt"
printf '16 RIGHT\n1 -\n12 UP\n1 -\n1 Z\n10 -\n' >"$home/shop.txt"
check "new: the sign shows its text" sh -c \
  "'$tool' run --quest '$quest' --script '$home/sign.txt' --shot page:1:'$home/sign.png' && test -s '$home/sign.png'"
as_user "$tool" run --quest "$quest" --script "$home/shop.txt" --state "$home/shop.json" >/dev/null 2>&1
check "new: the shop opens" grep -q '"menu_state": *3' "$home/shop.json"
mkdir -p "$home/full" && touch "$home/full/keep"
out=$(as_user "$tool" new "$home/full" 2>&1)
if [ $? = 1 ] && grep -q "not empty" <<<"$out" && [ "$(ls "$home/full")" = keep ]; then ok "new: a folder that is not empty is refused"; else fail "new into a full folder: $out"; fi

# --- engine-tool bundle ------------------------------------------------------
mkdir -p "$quest/tests" && echo "15 -" >"$quest/tests/walk.txt"
as_user "$tool" bundle "$quest" "$home/a.tar.gz" >"$home/b.out" 2>&1 || fail "bundle: $(cat "$home/b.out")"
sleep 1.1   # a later second: times of the files must not reach the archive
touch "$quest/Texts/sign.txt"
as_user "$tool" bundle "$quest" "$home/b.tar.gz" >/dev/null 2>&1
check "bundle: the same quest gives the same bytes" cmp "$home/a.tar.gz" "$home/b.tar.gz"
names=$(tar tzf "$home/a.tar.gz" 2>/dev/null)
if grep -qx Icon.png <<<"$names" && grep -qx Quest.ini <<<"$names" && ! grep -Eq '^(source|tests)/|README|\.tmx$|\.tsx$' <<<"$names"; then
  ok "bundle: the quest and its icon, nothing of the maker's"
else
  fail "bundle holds: $(tr '\n' ' ' <<<"$names")"
fi
if [ "$names" = "$(LC_ALL=C sort <<<"$names")" ]; then ok "bundle: names sorted"; else fail "bundle: names not sorted"; fi
size=$(tar xzf "$home/a.tar.gz" -O Icon.png | python3 -c 'import sys,struct; d=sys.stdin.buffer.read(); print(*struct.unpack(">II", d[16:24]))')
read -r iw ih <<<"$size"
if [ "${iw:-0}" -ge 48 ] && [ "${ih:-0}" -ge 48 ]; then ok "bundle: the icon is ${iw} x ${ih}"; else fail "bundle: the icon is '$size'"; fi
broken=$home/broken && cp -r "$quest" "$broken" && rm "$broken/Texts/sign.txt"
out=$(as_user "$tool" bundle "$broken" "$home/broken.tar.gz" 2>&1)
if [ $? = 1 ] && [ ! -e "$home/broken.tar.gz" ] && grep -q "lint error" <<<"$out"; then ok "bundle: a quest with lint errors is refused"; else fail "bundle of a broken quest: $out"; fi
noid=$home/noid && cp -r "$quest" "$noid" && sed -i '/^id = /d' "$noid/Quest.ini"
out=$(as_user "$tool" bundle "$noid" "$home/noid.tar.gz" 2>&1)
if [ $? = 1 ] && [ ! -e "$home/noid.tar.gz" ] && grep -q "no id" <<<"$out"; then ok "bundle: a quest without an id is refused"; else fail "bundle without an id: $out"; fi

# --- engine-play --install and the desktop entry's command -------------------
as_user "$play" --install "$home/a.tar.gz" >"$home/i.out" 2>&1 || fail "install: $(cat "$home/i.out")"
installed=$home/.local/share/engine/quests/ship-test
desktop=$home/.local/share/applications/engine-quest-ship-test.desktop
check "install: the quest is unpacked" test -f "$installed/Maps/Start.map"
check "install: a desktop entry" grep -qx 'Name=Ship Test' "$desktop"
if command -v desktop-file-validate >/dev/null; then check "install: the desktop entry is valid" desktop-file-validate "$desktop"; fi
before=$(cd "$installed" && find . -type f -exec md5sum {} + | sort)

if ! start_xvfb "$home/xvfb.log" 331 380; then
  fail "Xvfb does not start here ($(tail -n 1 "$home/xvfb.log"))"
  finish
fi
# start_entry DESKTOP LOG: the entry's Exec, unquoted as the format says
# (a desktop would do the same), from another folder.
start_entry() {
  local -a argv
  readarray -t argv < <(sed -n 's/^Exec=//p' "$1" | python3 -c '
import shlex, sys
line = sys.stdin.read().strip().replace("\\\\", "\\")
print("\n".join(a.replace("%%", "%") for a in shlex.split(line)))')
  (cd / && exec env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin ENGINE_PATCHES=none "${argv[@]}" >"$2" 2>&1) &
  engine_pid=$!
}
title_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
tap() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.4; }

players=$home/.local/share/engine/players/ship-test
mkdir -p "$home/.config/engine/ship-test"
printf '\000\001\000\000\000' >"$home/.config/engine/ship-test/Engine.ini"   # NORMAL, in a window
start_entry "$desktop" "$home/game.log"
if w=$(wait_window "$engine_pid" title_window "Ship Test"); then
  xdotool windowfocus "$w" 2>/dev/null
  sleep 0.5
  tap Return   # the title screen's New game
  tap F5
  for _ in $(seq 1 30); do [ -s "$players/Save.dat" ] && break; sleep 0.1; done
  check "F5 saves into the player's folder" test -s "$players/Save.dat"
  tap Escape
else
  fail "the desktop entry's command shows no window ($(tail -n 2 "$home/game.log"))"
fi
stop_engine
after=$(cd "$installed" && find . -type f -exec md5sum {} + | sort)
if [ "$before" = "$after" ]; then ok "the installed quest is unchanged"; else fail "the installed quest changed: $(diff <(echo "$before") <(echo "$after") | head -n 3)"; fi

# An unwritable player folder: said, and the game plays on without saving.
mv "$home/.local/share/engine/players" "$home/players.kept" && touch "$home/.local/share/engine/players"
start_entry "$desktop" "$home/nosave.log"
if w=$(wait_window "$engine_pid" title_window "Ship Test"); then
  xdotool windowfocus "$w" 2>/dev/null
  sleep 0.5
  tap Return   # the title screen's New game
  tap F5
  sleep 0.5
  if kill -0 "$engine_pid" 2>/dev/null && grep -q "cannot write into .*players/ship-test" "$home/nosave.log" &&
     grep -q "engine: Cannot save" "$home/nosave.log"; then
    ok "an unwritable player folder is said; the game plays on"
  else
    fail "unwritable player folder: $(cat "$home/nosave.log")"
  fi
else
  fail "no window with an unwritable player folder ($(tail -n 2 "$home/nosave.log"))"
fi
stop_engine
rm "$home/.local/share/engine/players" && mv "$home/players.kept" "$home/.local/share/engine/players"

# A quest for a newer engine.
sed -i 's/^engine = .*/engine = 99.0.0/' "$noid/Quest.ini"
out=$(as_user "$play" "$noid" 2>&1)
if [ $? = 1 ] && grep -q "99.0.0" <<<"$out"; then ok "a quest for a newer engine is refused, naming it"; else fail "newer engine: $out"; fi

# --- hostile archives --------------------------------------------------------
python3 - "$home" "$quest" <<'EOF'
import io, os, sys, tarfile
home, quest = sys.argv[1], sys.argv[2]
def base(t, ini):
    for name in ("Engine.prj", "Maps/Start.map"):
        t.add(os.path.join(quest, name), arcname=name)
    data = ini.encode()
    i = tarfile.TarInfo("Quest.ini"); i.size = len(data); t.addfile(i, io.BytesIO(data))
def make(name, extra, ini="[quest]\nid = evil\ntitle = Evil\n"):
    with tarfile.open(os.path.join(home, name), "w:gz", format=tarfile.USTAR_FORMAT) as t:
        base(t, ini)
        extra(t)
def dotdot(t):
    i = tarfile.TarInfo("../../escaped"); i.size = 3; t.addfile(i, io.BytesIO(b"bad"))
def link(t):
    i = tarfile.TarInfo("Texts/passwd"); i.type = tarfile.SYMTYPE; i.linkname = "/etc/passwd"; t.addfile(i)
def absolute(t):
    i = tarfile.TarInfo("/tmp/absolute-escape"); i.size = 3; t.addfile(i, io.BytesIO(b"bad"))
def fifo(t):
    i = tarfile.TarInfo("Maps/pipe"); i.type = tarfile.FIFOTYPE; t.addfile(i)
make("dotdot.tar.gz", dotdot)
make("link.tar.gz", link)
make("absolute.tar.gz", absolute)
make("fifo.tar.gz", fifo)
make("title.tar.gz", lambda t: None,
     "[quest]\nid = quoted\ntitle = Eve\"; touch $HOME/pwned; `touch $HOME/pwned2` %f \\\\ x\n")
EOF
for bad in dotdot link absolute fifo; do
  out=$(as_user "$play" --install "$home/$bad.tar.gz" 2>&1)
  if [ $? = 1 ] && grep -q refused <<<"$out" && [ ! -e "$home/.local/share/engine/quests/evil" ] &&
     [ ! -e "$home/.local/share/applications/engine-quest-evil.desktop" ]; then
    ok "install refuses the archive with $bad, installing nothing"
  else
    fail "install of $bad: $out"
  fi
done
check "nothing escaped the quests' folder" sh -c "! find '$home' /tmp/absolute-escape -name escaped -o -name absolute-escape 2>/dev/null | grep -q ."
as_user "$play" --install "$home/title.tar.gz" >"$home/t.out" 2>&1
qdesk=$home/.local/share/applications/engine-quest-quoted.desktop
if [ -f "$qdesk" ] && ! grep '^Exec=' "$qdesk" | grep -q 'pwned\|touch'; then
  ok "a title with quotes and ';' stays out of Exec"
else
  fail "the quoted title's entry: $(cat "$qdesk" "$home/t.out" 2>&1)"
fi
if command -v desktop-file-validate >/dev/null; then check "the quoted title's entry is valid" desktop-file-validate "$qdesk"; fi
if python3 - "$qdesk" <<'EOF'
import sys
for line in open(sys.argv[1]):
    if line.startswith("Name="):
        v = line[5:].rstrip("\n")
        # the format's escapes undone give back the title
        out, i = "", 0
        while i < len(v):
            if v[i] == "\\" and i + 1 < len(v):
                out += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}[v[i + 1]]; i += 2
            else:
                out += v[i]; i += 1
        sys.exit(0 if out == 'Eve"; touch $HOME/pwned; `touch $HOME/pwned2` %f \\\\ x' else 1)
sys.exit(1)
EOF
then ok "the entry's Name reads back as the title"; else fail "Name: $(grep '^Name=' "$qdesk")"; fi
start_entry "$qdesk" "$home/quoted.log"
wait_window "$engine_pid" title_window 'Eve.*' >/dev/null
stop_engine
check "no command of a title ran" sh -c "[ ! -e '$home/pwned' ] && [ ! -e '$home/pwned2' ]"

# --- engine-play --remove ----------------------------------------------------
as_user "$play" --remove ship-test >/dev/null 2>&1
if [ ! -e "$installed" ] && [ ! -e "$desktop" ] && [ -s "$players/Save.dat" ]; then ok "remove: the quest goes, the save stays"; else fail "remove"; fi

# --- help ----------------------------------------------------------------------
check "engine-tool new --help" sh -c "'$tool' new --help | grep -q usage"
check "engine-tool bundle --help" sh -c "'$tool' bundle --help | grep -q usage"
check "engine-play --help" sh -c "'$play' --help | grep -q usage"
check "engine --help" sh -c "'$build/engine' --help | grep -q usage"
check "engine-demo --help" sh -c "sh '$build/engine-demo' --help | grep -q usage"

# --- the Debian package ------------------------------------------------------
(cd "$build" && rm -f engine_*_amd64.deb && cpack -G DEB) >"$home/cpack.log" 2>&1 || fail "cpack: $(tail -n 3 "$home/cpack.log")"
deb=$(ls "$build"/engine_*_amd64.deb 2>/dev/null | head -n 1)
if [ -n "$deb" ]; then
  info=$(dpkg-deb -I "$deb")
  if grep -q '^ Package: engine' <<<"$info" && grep -q '^ Depends: .*liballegro4' <<<"$info"; then ok "deb: control names its library dependencies"; else fail "deb: $info"; fi
  list=$(dpkg-deb -c "$deb")
  man=
  command -v help2man >/dev/null && man="usr/share/man/man1/engine.1 usr/share/man/man1/engine-tool.1 usr/share/man/man1/engine-play.1"
  for f in $man usr/bin/engine usr/bin/engine-tool usr/bin/engine-play usr/bin/engine-demo usr/share/engine/art/Tilesets/ \
           usr/share/engine/demo-quest/Engine.prj usr/share/applications/engine-demo.desktop; do
    if grep -q " \./$f\$" <<<"$list"; then ok "deb: $f"; else fail "deb: no $f"; fi
  done
  root=$home/unpacked
  dpkg-deb -x "$deb" "$root"
  mkdir -p "$home/.config/engine/village-demo" "$home/.local/share/engine-demo/quest"
  printf '\000\001\000\000\000' >"$home/.config/engine/village-demo/Engine.ini"
  cp "$players/Save.dat" "$home/.local/share/engine-demo/quest/Save.dat"   # the old launcher's copy
  (cd / && exec env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin ENGINE_PATCHES=none \
     "$root/usr/bin/engine-demo" >"$home/demo.log" 2>&1) &
  engine_pid=$!
  if wait_window "$engine_pid" demo_window --onlyvisible >/dev/null; then ok "deb: the unpacked demo starts"; else fail "deb: the unpacked demo: $(cat "$home/demo.log")"; fi
  stop_engine
  if grep -q "moved the demo's Save.dat" "$home/demo.log" && [ -s "$home/.local/share/engine/players/village-demo/Save.dat" ]; then
    ok "the old launcher's save moved over, with a line saying so"
  else
    fail "the old save: $(cat "$home/demo.log")"
  fi
  check "deb: the unpacked engine-tool makes a quest from its art" as_user "$root/usr/bin/engine-tool" new "$home/from-deb"
  check "deb: that quest lints" as_user "$root/usr/bin/engine-tool" lint "$home/from-deb"
fi
finish
