#!/bin/bash
# Regenerates the screenshots in docs/images/ from a build: plays the demo
# tour (demo/scripts/tour.txt) headless once to find its moments in the trace,
# once more to take the pictures, and doubles them with square pixels.
#   village.png      the hero in the house's opened door, villagers about
#   house.png        a potion drunk from the inventory, the shopkeeper behind
#                    the counter
#   field.png        the "Reached level 2" banner over the remains of a kill
#   field-magic.png  the magic attack striking a bat
#   field-eagle.png  the banner moment again, enlarged by the SUPER EAGLE filter
# Usage: tools/make_screenshots.sh [BUILD_DIR] [OUT_DIR]
#        (default build/ and docs/images/; needs engine-tool, the demo-quest
#        target and ImageMagick's convert)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$here/docs/images}
tool=$build/engine-tool
quest=$build/demo-quest
tour=$here/demo/scripts/tour.txt

for f in "$tool" "$quest/Maps" "$tour"; do
  [ -e "$f" ] || { echo "make_screenshots: $f missing; build the demo-quest target first" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "make_screenshots: ImageMagick's convert is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" run --quest "$quest" --script "$tour" --trace "$work/trace.jsonl"

# The passes to show, found by what the trace says happens in them.
passes=$(awk '
  function field(key,   r) {
    if (!match($0, "\"" key "\":\"?[^,\"]*")) return ""
    r = substr($0, RSTART, RLENGTH); sub(/^"[^"]*":"?/, "", r); return r
  }
  {
    pass = field("pass"); map = field("map"); menu = field("menu_state")
    # The last pass in the village before the house: the door stands open.
    if (map == "House.map" && !village) village = last_village
    if (map == "Village.map") last_village = pass
    # The potion number just risen, the inventory still open.
    if (!house && map == "House.map" && menu == 2 && index($0, "\"tick\":3,\"text\":\"50\"")) house = pass
    # The level banner a few ticks old, the remains still showing (the
    # shop has a banner of its own).
    if (!banner && map == "Field.map" && index($0, "\"tick\":4,\"text\":\"\",\"colour\":0,\"sheet\":\"banner\"")) banner = pass
    # The magic animation in full swing.
    if (!magic && index($0, "\"tick\":3,\"text\":\"\",\"colour\":0,\"sheet\":\"magic\"")) magic = pass
  }
  END { print village + 0, house + 0, banner + 0, magic + 0 }' "$work/trace.jsonl")
read -r village house banner magic <<<"$passes"
for p in "$village" "$house" "$banner" "$magic"; do
  [ "$p" -gt 0 ] || { echo "make_screenshots: the tour no longer shows every moment (passes $passes)" >&2; exit 1; }
done

"$tool" run --quest "$quest" --script "$tour" \
  --shot "$village:$work/village.png" --shot "$house:$work/house.png" \
  --shot "$banner:$work/field.png" --shot "$magic:$work/field-magic.png"

mkdir -p "$out"
for name in village house field field-magic; do
  convert "$work/$name.png" -filter point -resize 200% -strip \
    -define png:exclude-chunks=date,time "$out/$name.png"
  echo "make_screenshots: $out/$name.png"
done

# The same moment as the game shows it in filter mode 3: already 640 x 480.
"$tool" run --quest "$quest" --script "$tour" --filter 3 --shot "$banner:$work/field-eagle.png"
convert "$work/field-eagle.png" -strip -define png:exclude-chunks=date,time "$out/field-eagle.png"
echo "make_screenshots: $out/field-eagle.png"
