#!/bin/bash
# Opens the demo maps in Tiled itself (Debian package `tiled`, under
# xvfb-run): each must export to JSON, a copy saved by Tiled must compile to
# the same map file, and Tiled's own picture of the three tile layers must
# equal engine-tool's rendering of the compiled map. The maps are the
# sources, and the compiled maps exported back from beside the sources, from
# inside the quest folder and from a folder beside it.
# Usage: tests/checks/tiled.sh [BUILD_DIR]   (needs demo-gen, engine-tool and
# the demo-quest target built; ImageMagick for the comparison)
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tool=$build/engine-tool
gen=$build/tools/demo_gen/demo-gen
quest=$build/demo-quest

for cmd in tiled tmxrasterizer xvfb-run compare convert; do
  if ! command -v "$cmd" >/dev/null; then
    echo "tiled: skipped ($cmd not installed; apt-get install tiled xvfb imagemagick)"
    exit 0
  fi
done
for f in "$tool" "$gen" "$quest/Maps"; do
  [ -e "$f" ] || { echo "tiled: $f missing; build the demo-quest target first"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/maps"
cp "$here"/demo/maps/* "$work/maps/"
"$gen" --tilesets-only "$work" || exit 1

# Every compiled map exported back to Tiled's format, beside the sources.
mkdir -p "$work/exported"
for map in "$quest"/Maps/*.map; do
  name=$(basename "$map" .map)
  "$tool" map export-tmx "$map" "$work/exported/$name.tmx" \
      --tileset-image "$work/Tilesets/Village.bmp" || { echo "FAIL $name: export-tmx"; exit 1; }
done

# Exported with no --tileset-image, where a maker would: in the quest folder
# itself, and from a folder beside it. The .tsx must point Tiled at the
# quest's own picture from there (a folder of their own, with no Tilesets
# beside them that a wrong path could find by chance).
mkdir -p "$work/games/sibling"
cp -r "$quest" "$work/games/quest"
for map in "$work"/games/quest/Maps/*.map; do
  name=$(basename "$map" .map)
  (cd "$work/games/quest" && "$tool" map export-tmx "Maps/$name.map" "$name.tmx") ||
    { echo "FAIL $name: export-tmx in the quest folder"; exit 1; }
  (cd "$work/games/sibling" && "$tool" map export-tmx "../quest/Maps/$name.map" "$name.tmx") ||
    { echo "FAIL $name: export-tmx beside the quest folder"; exit 1; }
done

passed=0 failed=0
for tmx in "$work"/maps/*.tmx "$work"/exported/*.tmx "$work"/games/quest/*.tmx "$work"/games/sibling/*.tmx; do
  name=$(basename "$tmx" .tmx)
  kind=$(basename "$(dirname "$tmx")")
  ok=1
  if ! xvfb-run -a tiled --export-map json "$tmx" "$work/$kind.$name.json" 2>"$work/err" ||
     [ ! -s "$work/$kind.$name.json" ]; then
    echo "FAIL $name: Tiled could not open and export the map"; cat "$work/err"; ok=0
  fi
  if ! xvfb-run -a tiled --export-map tmx "$tmx" "$work/$kind.$name.saved.tmx" 2>/dev/null ||
     ! "$tool" map import-tmx "$work/$kind.$name.saved.tmx" "$work/$kind.$name.saved.map" ||
     ! cmp -s "$work/$kind.$name.saved.map" "$quest/Maps/$name.map"; then
    echo "FAIL $name: the map as Tiled saves it does not compile to the same file"; ok=0
  fi
  xvfb-run -a tmxrasterizer --no-smoothing --show-layer ground --show-layer middle \
    --show-layer top "$tmx" "$work/$kind.$name.tiled.png" 2>/dev/null
  "$tool" map render "$quest/Maps/$name.map" "$work/Tilesets/Village.bmp" "$work/$kind.$name.ours.bmp"
  convert "$work/$kind.$name.tiled.png" -background '#ff00ff' -flatten -alpha off "$work/$kind.$name.a.png"
  convert "$work/$kind.$name.ours.bmp" "$work/$kind.$name.b.png"
  diff=$(compare -metric AE "$work/$kind.$name.a.png" "$work/$kind.$name.b.png" null: 2>&1)
  if [ "$diff" != "0" ]; then
    echo "FAIL $name: Tiled's picture differs from ours in $diff pixels"; ok=0
  fi
  if [ $ok = 1 ]; then echo "ok   $kind/$name"; passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "tiled: $passed passed, $failed failed"
[ $failed = 0 ]
