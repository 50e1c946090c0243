#!/usr/bin/env bash
# cmake --install puts everything in its place, and engine-tool follows the
# usual command-line conventions.
set -u
cd "$(dirname "$0")/../.."
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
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
for f in bin/engine bin/engine-tool bin/engine-demo \
         share/engine/demo-quest/Engine.prj share/engine/demo-quest/Maps/Village.map \
         share/applications/engine-demo.desktop share/icons/hicolor/32x32/apps/engine-demo.png \
         share/doc/engine/README.md; do
  check "installed $f" test -e "$prefix/$f"
done
check "no settings file installed" test ! -e "$prefix/share/engine/demo-quest/Engine.ini"
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry is valid" desktop-file-validate "$prefix/share/applications/engine-demo.desktop"
fi
check "the installed quest passes the linter" "$prefix/bin/engine-tool" lint "$prefix/share/engine/demo-quest"

tool="$prefix/bin/engine-tool"
check "--version" status_is 0 "$tool" --version
check "--version names the tool" sh -c "'$tool' --version | grep -q '^engine-tool [0-9]'"
check "--help" status_is 0 "$tool" --help
check "no command: usage, status 2" status_is 2 "$tool"
check "unknown command: status 2" status_is 2 "$tool" frobnicate
check "usage goes to stderr" sh -c "'$tool' 2>&1 >/dev/null | grep -q '^usage:'"
for cmd in run lint soak render-map map scale; do
  check "$cmd --help" status_is 0 "$tool" "$cmd" --help
  check "$cmd --help on stdout" sh -c "'$tool' $cmd --help 2>/dev/null | grep -q 'usage'"
  check "$cmd with a bad option: status 2" status_is 2 "$tool" "$cmd" --no-such-option
done

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
