#!/usr/bin/env bash
# Draws the pictures of docs/guide.md into docs/images/guide/ from the demo
# quest of a build folder: the sheets enlarged with a grid and labels, game
# frames taken with engine-tool run, and a few diagrams.
#
#   tools/make_guide_images.sh [BUILD_DIR]      (default: build)
#
# Needs ImageMagick's convert and a built BUILD_DIR (engine-tool and
# BUILD_DIR/demo-quest).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
QUEST=$BUILD/demo-quest
TOOL=$BUILD/engine-tool
OUT=$ROOT/docs/images/guide

for need in "$QUEST/Engine.prj" "$TOOL"; do
    if [ ! -e "$need" ]; then
        echo "make_guide_images: $need is missing; build first (cmake --build $BUILD)" >&2
        exit 1
    fi
done
command -v convert >/dev/null || { echo "make_guide_images: ImageMagick's convert is needed" >&2; exit 1; }

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$OUT"

FONT=DejaVu-Sans
FONTB=DejaVu-Sans-Bold
convert -list font 2>/dev/null | grep -q "Font: $FONT\$" || { FONT=Helvetica; FONTB=Helvetica-Bold; }
INK='#202020'
GRID='rgba(0,0,0,0.55)'
PAPER=white

# ---------------------------------------------------------------- helpers

# zoom IN FACTOR OUT: pixel art enlarged without smoothing.
zoom() { convert "$1" -filter point -resize "$(($2 * 100))%" +repage "$3"; }

# grid IMG CELL_W CELL_H: lines between cells (sizes in IMG's own pixels).
grid() {
    local img=$1 cw=$2 ch=$3 w h d="" x y
    w=$(identify -format %w "$img")
    h=$(identify -format %h "$img")
    for ((x = 0; x <= w; x += cw)); do d+="line $((x < w ? x : w - 1)),0 $((x < w ? x : w - 1)),$((h - 1)) "; done
    for ((y = 0; y <= h; y += ch)); do d+="line 0,$((y < h ? y : h - 1)) $((w - 1)),$((y < h ? y : h - 1)) "; done
    convert "$img" -fill none -stroke "$GRID" -strokewidth 1 -draw "$d" "$img"
}

# margins IMG LEFT TOP RIGHT BOTTOM: white paper around the picture.
margins() {
    convert "$1" -background "$PAPER" -gravity northwest -splice "${2}x${3}" \
        -gravity southeast -splice "${4}x${5}" +gravity "$1"
}

# text IMG X Y SIZE TEXT [COLOUR [FONT]]: one label, top-left at (X, Y).
text() {
    convert "$1" -font "${7:-$FONT}" -pointsize "$4" -fill "${6:-$INK}" -stroke none \
        -gravity northwest -annotate "+$2+$3" "$5" "$1"
}

# title IMG TEXT: a heading line above the picture.
title() {
    convert -background "$PAPER" -fill "$INK" -font "$FONTB" -pointsize 16 label:"$2" \
        -bordercolor "$PAPER" -border 6x6 "$T/title.png"
    convert "$T/title.png" "$1" -background "$PAPER" -gravity west -append +gravity "$1"
}

# note IMG TEXT: a line of explanation below the picture.
note() {
    convert -background "$PAPER" -fill "$INK" -font "$FONT" -pointsize 13 label:"$2" \
        -bordercolor "$PAPER" -border 4x4 "$T/note.png"
    convert "$1" "$T/note.png" -background "$PAPER" -gravity west -append +gravity "$1"
}

# box IMG X0 Y0 X1 Y1 COLOUR [WIDTH]: an outlined rectangle.
box() {
    convert "$1" -fill none -stroke "$6" -strokewidth "${7:-3}" -draw "rectangle $2,$3 $4,$5" "$1"
}

# crop IN W H X Y OUT
crop() { convert "$1" -crop "${2}x${3}+${4}+${5}" +repage "$6"; }

# beside OUT IMG... / below OUT IMG...: panels in a row or a column.
beside() {
    local o=$1
    shift
    convert "$@" +repage -background "$PAPER" -gravity east -splice 16x0 -gravity north +append \
        +repage -gravity east -chop 16x0 +gravity +repage "$o"
}
below() {
    local o=$1
    shift
    convert "$@" +repage -background "$PAPER" -gravity south -splice 0x12 -gravity west -append \
        +repage -gravity south -chop 0x12 +gravity +repage "$o"
}

finish() { convert "$1" -bordercolor "$PAPER" -border 8 -strip "$OUT/$2"; echo "wrote docs/images/guide/$2"; }

DIRS=(down left up right)

# ---------------------------------------------------------------- tileset

tileset() {
    local sheet=$T/tiles.png
    convert "$QUEST/Tilesets/Village.bmp" "$sheet"
    zoom "$sheet" 2 "$T/tiles2.png"
    grid "$T/tiles2.png" 32 32
    local half r y c
    for half in 0 1; do
        local p=$T/tiles_half$half.png
        crop "$T/tiles2.png" 320 960 0 $((half * 960)) "$p"
        # Bands: animated groups, their frame rows and the translucent row.
        for r in 16 36 56; do
            if ((r / 30 == half)); then
                y=$(((r % 30) * 32))
                box "$p" 1 "$((y + 1))" 318 "$((y + 127))" '#ffd000' 3
                box "$p" 1 "$((y + 1))" 318 "$((y + 31))" '#00c8ff' 3
            fi
        done
        margins "$p" 52 24 190 0
        for ((c = 0; c < 10; c++)); do text "$p" $((52 + c * 32 + 8)) 4 13 "+$c"; done
        for ((r = 0; r < 30; r++)); do
            local n=$(((half * 30 + r) * 10))
            text "$p" 4 $((24 + r * 32 + 8)) 13 "$n"
        done
        local notes=$((52 + 320 + 10))
        if ((half == 0)); then
            text "$p" "$notes" $((24 + 6 * 32 + 2)) 12 "60 / 70: the demo's
closed door (upper /
lower); 61 / 71 open"
            text "$p" "$notes" $((24 + 16 * 32 + 2)) 13 "160..169: animated
(water), frame 0" '#0070a0' "$FONTB"
            text "$p" "$notes" $((24 + 17 * 32 + 4)) 13 "170..179: frame 1
180..189: frame 2
190..199: frame 3" '#806000'
        else
            text "$p" "$notes" $((24 + 6 * 32 + 2)) 13 "360..369: animated
(shallows), frame 0" '#0070a0' "$FONTB"
            text "$p" "$notes" $((24 + 7 * 32 + 4)) 13 "370..379: frame 1
380..389: frame 2
390..399: frame 3" '#806000'
            text "$p" "$notes" $((24 + 26 * 32 + 2)) 13 "560..569: animated,
translucent on
the top layer" '#0070a0' "$FONTB"
            text "$p" "$notes" $((24 + 27 * 32 + 24)) 13 "570..579: frame 1
580..589: frame 2
590..599: frame 3" '#806000'
        fi
    done
    beside "$T/tileset.png" "$T/tiles_half0.png" "$T/tiles_half1.png"
    title "$T/tileset.png" "Tileset: 160 x 960 pixels, 10 x 60 tiles of 16 x 16 (shown twice size; tile n = row start + column)"
    finish "$T/tileset.png" tileset.png

    # The three animated groups, each with its four frame rows.
    local panels=() g
    for g in 16 36 56; do
        local a=$T/anim$g.png
        crop "$sheet" 160 64 0 $((g * 16)) "$a"
        zoom "$a" 3 "$a"
        grid "$a" 48 48
        margins "$a" 136 0 0 0
        for ((r = 0; r < 4; r++)); do
            text "$a" 4 $((r * 48 + 15)) 13 "frame $r: $((g * 10 + r * 10))..$((g * 10 + r * 10 + 9))"
        done
        panels+=("$a")
    done
    below "$T/anim.png" "${panels[@]}"
    title "$T/anim.png" "Animated groups (3 times): a map stores the frame-0 tile; every 200 ms the game shows the next frame row"
    finish "$T/anim.png" tileset-animation.png
}

# ---------------------------------------------------------------- door

door() {
    # Tiles 60, 61 over 70, 71 of the demo sheet, enlarged.
    local d=$T/doortiles.png
    crop "$T/tiles.png" 32 32 0 96 "$d"
    zoom "$d" 6 "$d"
    grid "$d" 96 96
    margins "$d" 0 22 230 0
    text "$d" 20 2 13 "closed"
    text "$d" 118 2 13 "opened"
    text "$d" 200 30 13 "60 | 61: upper tiles
(value - 10 = 61)"
    text "$d" 200 126 13 "70 | 71: lower tiles
(the door's value = 71)"
    # The map around the demo's door (cells 9..11, 6..9), closed and then
    # opened by the rule, with the hero's box where it opens the door.
    "$TOOL" render-map --quest "$QUEST" --no-entities Village.map "$T/village.png" >/dev/null
    crop "$T/village.png" 48 64 144 96 "$T/door_a.png"
    convert "$T/door_a.png" \( "$T/tiles.png" -crop 16x16+16+96 +repage \) -geometry +16+16 -composite \
        \( "$T/tiles.png" -crop 16x16+16+112 +repage \) -geometry +16+32 -composite "$T/door_b.png"
    local s
    for s in a b; do
        zoom "$T/door_$s.png" 4 "$T/door_$s.png"
        grid "$T/door_$s.png" 64 64
        # the hero's box at (160, 140): cell (10, 8), 4 pixels above row 9
        convert "$T/door_$s.png" -fill 'rgba(0,160,255,0.7)' -stroke '#004080' -strokewidth 2 \
            -draw "rectangle 64,176 112,192" "$T/door_$s.png"
        margins "$T/door_$s.png" 0 22 0 0
    done
    text "$T/door_a.png" 2 2 13 "closed: tiles 60, 70"
    text "$T/door_b.png" 2 2 13 "opened: value - 10, value"
    margins "$T/door_b.png" 0 0 250 0
    text "$T/door_b.png" 206 40 13 "row 7: value - 10 (61)
row 8: value (71), attribute 0

blue: the hero's box at y = 140,
inside the event's cell (10, 8):
(y - 1) / 16 = 8 is the cell the
rule rewrites, with the one above"
    beside "$T/door.png" "$d" "$T/door_a.png" "$T/door_b.png"
    title "$T/door.png" "A Door opens: the cell of the pixel just above the hero's box corner gets tile value (and attribute 0), the cell above it value - 10"
    finish "$T/door.png" door.png
}

# ---------------------------------------------------------------- hero

hero() {
    local s=$T/hero.png r c
    convert "$QUEST/Playersets/KestorSword.bmp" "$s"
    grid "$s" 80 60
    local names=("0 Stand" "1 Walk 0" "2 Walk 1" "3 Walk 2" "4 Walk 3" "5 Walk 4" "6 Walk 5"
        "7 Attack 0" "8 Attack 1" "9 Attack 2" "10 Attack 3"
        "11 Run 0" "12 Run 1" "13 Run 2" "14 Run 3" "15 Run 4" "16 Run 5")
    # Two panels side by side: rows 0..8 and 9..16.
    local p0=$T/hero0.png p1=$T/hero1.png
    crop "$s" 320 540 0 0 "$p0"
    crop "$s" 320 480 0 540 "$p1"
    for p in "$p0" "$p1"; do
        margins "$p" 92 22 0 0
        for ((c = 0; c < 4; c++)); do text "$p" $((92 + c * 80 + 12)) 3 13 "$c ${DIRS[$c]}"; done
    done
    for ((r = 0; r < 9; r++)); do text "$p0" 4 $((22 + r * 60 + 22)) 13 "${names[$r]}"; done
    for ((r = 9; r < 17; r++)); do text "$p1" 4 $((22 + (r - 9) * 60 + 22)) 13 "${names[$r]}"; done
    beside "$T/herosheet.png" "$p0" "$p1"
    title "$T/herosheet.png" "Hero sheet Playersets/KestorSword.bmp: 320 x 1020, 17 rows x 4 directions of 80 x 60 cells"
    finish "$T/herosheet.png" hero-sheet.png

    # One cell at 4 times: the collision box, the draw offset, the weapon zones.
    local k=$T/herocell.png
    convert "$QUEST/Playersets/KestorSword.bmp" -crop 80x60+240+540 +repage "$k"   # row 9, right
    zoom "$k" 5 "$k"
    grid "$k" 400 300
    # zones (cell pixels x5): right 46..80, left 0..34, up 0..48, down 48..60
    convert "$k" -fill 'rgba(255,220,0,0.40)' -stroke '#c08000' -strokewidth 3 \
        -draw "rectangle 230,0 399,299" "$k"
    # collision box 12 x 4 at (34, 48)
    convert "$k" -fill 'rgba(0,255,255,0.45)' -stroke '#006080' -strokewidth 2 \
        -draw "rectangle 170,240 229,259" "$k"
    # draw offset arrows from the cell corner to the box corner
    convert "$k" -stroke '#ffffff' -strokewidth 2 -draw "line 0,240 170,240" -draw "line 170,0 170,240" "$k"
    margins "$k" 0 0 300 40
    text "$k" 410 20 14 "80 x 60 cell: row 9 (Attack 2),
column 3 (right)" "$INK" "$FONTB"
    text "$k" 410 80 14 "cyan: the collision box, 12 x 4,
its corner at (34, 48) in the cell:
draw_dx 34, draw_dy 48 (white lines).
The box corner is the hero's x, y." '#006080'
    text "$k" 410 170 14 "orange: the weapon zone facing
right, x 46..80 (the box's right
edge to the cell's). Left: x 0..34;
up: y 0..48; down: y 48..60." '#a06000'
    text "$k" 6 306 13 "Only opaque (not magenta) pixels inside the zone can strike a monster."
    title "$k" "The hero's cell, five times its size"
    finish "$k" hero-cell.png
}

# ---------------------------------------------------------------- characters

characters() {
    local s=$T/chars.png k r c panels=()
    convert "$QUEST/Charsets/Villagers.bmp" "$s"
    local kinds=$(($(identify -format %h "$s") / 160))
    for ((k = 0; k < kinds; k++)); do
        local p=$T/char$k.png
        crop "$s" 100 160 0 $((k * 160)) "$p"
        zoom "$p" 2 "$p"
        grid "$p" 50 80
        # the collision box, 12 x 8 at (7, 30) of the cell, in the first cell
        convert "$p" -fill 'rgba(0,255,255,0.45)' -stroke '#006080' -strokewidth 2 \
            -draw "rectangle 14,60 38,76" "$p"
        margins "$p" 0 40 0 0
        text "$p" 2 2 13 "kind $k: rows $((k * 4))..$((k * 4 + 3))" "$INK" "$FONTB"
        for ((c = 0; c < 4; c++)); do text "$p" $((c * 50 + 4)) 22 11 "${DIRS[$c]}"; done
        panels+=("$p")
    done
    local lab=$T/charlab.png
    convert -size 64x360 xc:"$PAPER" "$lab"
    for ((r = 0; r < 4; r++)); do text "$lab" 2 $((40 + r * 80 + 32)) 13 "frame $r"; done
    beside "$T/charsheet.png" "$lab" "${panels[@]}"
    note "$T/charsheet.png" "cyan, in each kind's first cell: the 12 x 8 collision box at (7, 30) of the 25 x 40 cell"
    title "$T/charsheet.png" "Character sheet Charsets/Villagers.bmp: 25 x 40 cells, 4 columns, 4 rows a kind (shown twice size)"
    finish "$T/charsheet.png" character-sheet.png
}

# ---------------------------------------------------------------- monsters

monsters() {
    local s=$T/mons.png k r c
    convert "$QUEST/Monstersets/Field.bmp" "$s"
    local kinds=$(($(identify -format %w "$s") / 240))
    # Kind 0 at twice its size, then the whole sheet's layout.
    local names=("0 Stand" "1 Walk 0" "2 Walk 1" "3 Walk 2" "4 Walk 3"
        "5 WalkAlt 0" "6 WalkAlt 1" "7 WalkAlt 2" "8 WalkAlt 3" "9 Struck")
    local panels=()
    for ((k = 0; k < kinds; k++)); do
        local p=$T/mon$k.png
        crop "$s" 240 600 $((k * 240)) 0 "$p"
        zoom "$p" 2 "$p"
        grid "$p" 120 120
        # the collision box, 12 x 8 at (20, 35) of the cell, in the first cell
        convert "$p" -fill 'rgba(0,255,255,0.45)' -stroke '#006080' -strokewidth 2 \
            -draw "rectangle 40,70 64,86" "$p"
        margins "$p" 0 44 0 0
        text "$p" 4 2 14 "kind $k: x $((k * 240))..$((k * 240 + 239))" "$INK" "$FONTB"
        for ((c = 0; c < 4; c++)); do text "$p" $((c * 120 + 30)) 24 13 "$c ${DIRS[$c]}"; done
        panels+=("$p")
    done
    local lab=$T/monlab.png
    convert -size 100x1244 xc:"$PAPER" "$lab"
    for ((r = 0; r < 10; r++)); do text "$lab" 4 $((44 + r * 120 + 50)) 14 "${names[$r]}"; done
    beside "$T/monsheet.png" "$lab" "${panels[@]}"
    note "$T/monsheet.png" "cyan, in each kind's first cell: the 12 x 8 collision box at (20, 35) of the 60 x 60 cell; the shadow is drawn at the box's corner"
    title "$T/monsheet.png" "Monster sheet Monstersets/Field.bmp: 60 x 60 cells, 240 pixels (4 directions) a kind, 10 rows (shown twice size)"
    finish "$T/monsheet.png" monster-sheet.png
}

# ---------------------------------------------------------------- dialog pieces and the text box

dialog() {
    local d=$T/dialog.png r c
    convert "$QUEST/Dialogsets/Default.bmp" "$d"
    zoom "$d" 6 "$d"
    grid "$d" 96 96
    margins "$d" 130 24 0 0
    local cols=("0 left" "1 fill" "2 right") rows=("0 top edge" "1 body" "2 body" "3 body" "4 bottom edge")
    for ((c = 0; c < 3; c++)); do text "$d" $((130 + c * 96 + 22)) 4 13 "${cols[$c]}"; done
    for ((r = 0; r < 5; r++)); do text "$d" 4 $((24 + r * 96 + 40)) 13 "${rows[$r]}"; done
    title "$d" "Dialogsets/Default.bmp: 48 x 80, 3 x 5 pieces of 16 x 16 (shown 6 times)"
    finish "$d" dialog-pieces.png
}

# page TEXT OUT: one text box page as the game builds it: the frame from the
# pieces, then up to 84 glyphs of the big font, 28 a line, 10 pixels apart.
textbox() {
    # The page as the game draws it, and the game's own frame while that page
    # waits, in which the elder has turned to the hero.
    "$TOOL" text pages "$QUEST/Texts/elder.txt" "$T/pages" >/dev/null
    cp "$T/pages/page-1.png" "$T/page1.png"
    printf '5 DOWN\n20 RIGHT\n2 UP\n1 Z\n' >"$T/talk.txt"
    "$TOOL" run --quest "$QUEST" --script "$T/talk.txt" --shot "page:1:$T/talk.bmp" >/dev/null
    convert "$T/talk.bmp" -flatten "$T/talkbox.png"
    zoom "$T/talkbox.png" 2 "$T/talkbox.png"
    # The page alone, with its text positions.
    local p=$T/pagegrid.png
    zoom "$T/page1.png" 2 "$p"
    convert "$p" -fill none -stroke 'rgba(0,0,0,0.5)' -strokewidth 1 \
        -draw "$(for ((i = 0; i <= 28; i++)); do echo "line $((32 + i * 20)),32 $((32 + i * 20)),127 "; done)" \
        -draw "line 32,32 592,32 line 32,64 592,64 line 32,96 592,96 line 32,127 592,127" "$p"
    margins "$p" 0 0 0 24
    text "$p" 4 164 13 "28 positions a line, 10 pixels apart from x 16; lines at y 16, 32, 48; 84 characters a page"
    below "$T/textbox.png" "$T/talkbox.png" "$p"
    title "$T/textbox.png" "A text box page (Texts/elder.txt, first page) over the frame, and the page's grid"
    finish "$T/textbox.png" text-box.png
}

# ---------------------------------------------------------------- strips

strips() {
    local m=$T/magic.png f frames=12 parts=()
    convert "$QUEST/Magicsets/GemAttack.bmp" "$m"
    local w h
    w=$(identify -format %w "$m")
    h=$(($(identify -format %h "$m") / frames))
    for ((f = 0; f < frames; f++)); do
        crop "$m" "$w" "$h" 0 $((f * h)) "$T/mf$f.png"
        zoom "$T/mf$f.png" 2 "$T/mf$f.png"
        grid "$T/mf$f.png" $((w * 2)) $((h * 2))
        margins "$T/mf$f.png" 0 18 0 0
        text "$T/mf$f.png" 2 1 12 "frame $f"
        parts+=("$T/mf$f.png")
    done
    beside "$T/mrow1.png" "${parts[@]:0:6}"
    beside "$T/mrow2.png" "${parts[@]:6:6}"
    below "$T/magics.png" "$T/mrow1.png" "$T/mrow2.png"
    title "$T/magics.png" "Magicsets/GemAttack.bmp: 12 frames of ${w} x ${h} stacked top to bottom (shown side by side, twice size)"
    finish "$T/magics.png" magic-strip.png

    local s=$T/skel.png parts2=()
    convert "$QUEST/Graphic/Skeleton.bmp" "$s"
    w=$(identify -format %w "$s")
    h=$(($(identify -format %h "$s") / 10))
    for ((f = 0; f < 10; f++)); do
        crop "$s" "$w" "$h" 0 $((f * h)) "$T/sf$f.png"
        zoom "$T/sf$f.png" 3 "$T/sf$f.png"
        grid "$T/sf$f.png" $((w * 3)) $((h * 3))
        margins "$T/sf$f.png" 0 18 0 0
        text "$T/sf$f.png" 2 1 12 "frame $f"
        parts2+=("$T/sf$f.png")
    done
    beside "$T/skels.png" "${parts2[@]}"
    title "$T/skels.png" "Graphic/Skeleton.bmp: 10 frames of ${w} x ${h} stacked top to bottom (shown side by side, 3 times)"
    finish "$T/skels.png" remains-strip.png
}

# ---------------------------------------------------------------- fonts

fonts() {
    local b=$T/big.png r c
    convert "$QUEST/Graphic/Fonts/Brightfen.bmp" "$b"
    local glyph_rows=$(($(identify -format %h "$b") / 16))
    zoom "$b" 2 "$b"
    grid "$b" 32 32
    margins "$b" 70 22 0 0
    for ((c = 0; c < 16; c++)); do text "$b" $((70 + c * 32 + 8)) 3 12 "+$c"; done
    for ((r = 0; r < glyph_rows; r++)); do text "$b" 4 $((22 + r * 32 + 9)) 12 "$((32 + r * 16))..$((47 + r * 16))"; done
    title "$b" "Big font Graphic/Fonts/Brightfen.bmp: 16 x 16 cells, 16 a row; cell n holds code 32 + n (shown twice size)"
    finish "$b" big-font.png

    local s=$T/small.png d=$T/red.png labels=("/" 0 1 2 3 4 5 6 7 8 9)
    convert "$QUEST/Graphic/Fonts/SmallFont.bmp" "$s"
    zoom "$s" 6 "$s"
    grid "$s" 48 48
    margins "$s" 150 22 0 0
    for ((c = 0; c < 11; c++)); do text "$s" $((150 + c * 48 + 18)) 3 13 "${labels[$c]}"; done
    text "$s" 4 36 13 "SmallFont.bmp
HUD numbers"
    convert "$QUEST/Graphic/Fonts/RedSmallFont.bmp" "$d"
    zoom "$d" 6 "$d"
    grid "$d" 48 48
    margins "$d" 150 0 0 0
    text "$d" 4 14 13 "colour 0: damage"
    text "$d" 4 62 13 "colour 1: hit points"
    text "$d" 4 110 13 "colour 2: magic points"
    below "$T/smalls.png" "$s" "$d"
    title "$T/smalls.png" "Small fonts: 8 x 8 cells, the slash (code 47) then the digits 0..9 (shown 6 times)"
    finish "$T/smalls.png" small-fonts.png
}

# ---------------------------------------------------------------- HUD pieces

hud_pieces() {
    local e=$T/energy.png r
    convert "$QUEST/Graphic/EnergyBar.bmp" "$e"
    zoom "$e" 8 "$e"
    grid "$e" 88 56
    margins "$e" 70 40 0 0
    text "$e" 72 2 12 "x 0..10
weapon"
    text "$e" 160 2 12 "x 11..21
magic"
    for ((r = 0; r < 5; r++)); do text "$e" 4 $((40 + r * 56 + 20)) 12 "gauge $r"; done
    title "$e" "EnergyBar.bmp 22 x 35"

    piece() {   # piece FILE FACTOR CAPTION OUT
        convert "$QUEST/$1" "$4"
        local w h
        w=$(identify -format %w "$4")
        h=$(identify -format %h "$4")
        zoom "$4" "$2" "$4"
        grid "$4" "$2" "$2"
        convert "$4" -fill none -stroke 'rgba(0,0,0,0.55)' -strokewidth 1 -draw "rectangle 0,0 $((w * $2 - 1)),$((h * $2 - 1))" "$4"
        margins "$4" 0 0 36 44
        text "$4" 0 $((h * $2 + 4)) 12 "$3
$w x $h"
    }
    convert "$QUEST/Graphic/Objects.bmp" "$T/obj.png"
    zoom "$T/obj.png" 6 "$T/obj.png"
    grid "$T/obj.png" 96 96
    margins "$T/obj.png" 0 20 0 30
    for r in 0 1 2; do text "$T/obj.png" $((r * 96 + 30)) 2 12 "item $r"; done
    text "$T/obj.png" 0 120 12 "Objects.bmp 48 x 16: icon n at x = 16 n"

    piece Graphic/SelectionRect.bmp 6 "SelectionRect.bmp" "$T/sel.png"
    piece Playersets/KestorPortrait.bmp 6 "KestorPortrait.bmp" "$T/por.png"
    piece Graphic/PortraitRect.bmp 6 "PortraitRect.bmp" "$T/porf.png"
    piece Graphic/Shadow.bmp 8 "Shadow.bmp" "$T/sha.png"
    piece Graphic/hand.bmp 6 "hand.bmp" "$T/hand.png"
    beside "$T/hudrow.png" "$T/obj.png" "$T/sel.png" "$T/por.png" "$T/porf.png" "$T/sha.png" "$T/hand.png"
    beside "$T/hudp.png" "$e" "$T/hudrow.png"
    title "$T/hudp.png" "Head-up display pieces in Graphic/ and Playersets/ (enlarged; magenta is transparent)"
    finish "$T/hudp.png" hud-pieces.png
}

# ---------------------------------------------------------------- game frames

frames() {
    # The start frame with the HUD positions marked.
    printf '1 -\n' >"$T/one.txt"
    "$TOOL" run --quest "$QUEST" --script "$T/one.txt" --shot "1:$T/start.bmp" >/dev/null
    crop "$T/start.bmp" 120 40 0 200 "$T/hud.png"
    zoom "$T/hud.png" 5 "$T/hud.png"
    # rectangles in view pixels x5
    box "$T/hud.png" 15 70 69 104 '#00c0ff' 2        # weapon bar 3,214 11x7
    box "$T/hud.png" 15 115 69 149 '#ff40ff' 2       # magic bar 3,223
    box "$T/hud.png" 80 70 159 149 '#ffd000' 2       # portrait 16,214 16x16
    box "$T/hud.png" 180 65 299 104 '#40ff40' 2      # hp digits ending at 60
    box "$T/hud.png" 300 65 339 104 '#ff4040' 2      # slash at 60
    margins "$T/hud.png" 0 0 330 0
    text "$T/hud.png" 610 10 13 "blue: weapon gauge, (3, 214)
pink: magic gauge, (3, 223)
yellow: portrait and frame, (16, 214)
green: hit points, right-aligned to x 60
red: the slash at (60, 213); maximum
from x 68. Magic points: y 223.
Positions in the 320 x 240 view." "$INK"
    title "$T/hud.png" "The head-up display (bottom-left of the view, five times)"
    finish "$T/hud.png" hud.png

    # In the shop, and a level gained in the field.
    cat >"$T/shop.txt" <<'EOF'
13 UP
6 -
4 LEFT
16 UP
1 Z
4 -
2 Z
4 -
2 RIGHT
8 -
EOF
    "$TOOL" run --quest "$QUEST" --script "$T/shop.txt" --shot "44:$T/shop.bmp" >/dev/null
    crop "$T/shop.bmp" 320 48 0 0 "$T/shopc.png"
    zoom "$T/shopc.png" 2 "$T/shopc.png"
    box "$T/shopc.png" 16 24 64 72 '#ffd000' 3      # frame 8,12 24x24
    box "$T/shopc.png" 78 46 262 80 '#40ff40' 3     # price line 40,24
    box "$T/shopc.png" 420 14 602 48 '#00c0ff' 3    # gold ending at x 300
    margins "$T/shopc.png" 0 0 330 50
    text "$T/shopc.png" 650 4 13 "yellow: the selection frame (8, 12)
with the item's icon at (12, 16)
the item's name from (40, 8)
green: its price, from (40, 24)
blue: the hero's gold, ending at x 300;
the keys under it
Entry 1 of Store/village.sto:
item 1 for 10 gold; 5 gold left."
    title "$T/shopc.png" "In a shop (menu state 3): the strip over the top of the view, twice"
    finish "$T/shopc.png" shop.png

    # The pause: the status page, then Right: the items (two potions bought).
    printf '13 UP\n6 -\n4 LEFT\n16 UP\n1 Z\n4 -\n2 Z\n4 -\n2 Z\n4 -\n3 A\n6 -\n2 ENTER\n4 -\n2 RIGHT\n4 -\n' >"$T/pause.txt"
    "$TOOL" run --quest "$QUEST" --script "$T/pause.txt" --trace "$T/pause.jsonl" >/dev/null
    local status items
    status=$(grep -m1 '"pause":1' "$T/pause.jsonl" | sed 's/^{"pass":\([0-9]*\).*/\1/')
    items=$(grep -m1 '"pause":2' "$T/pause.jsonl" | sed 's/^{"pass":\([0-9]*\).*/\1/')
    "$TOOL" run --quest "$QUEST" --script "$T/pause.txt" --shot "$status:$T/pause1.bmp" \
        --shot "$items:$T/pause2.bmp" >/dev/null
    crop "$T/pause1.bmp" 320 240 0 0 "$T/pause1.png"
    crop "$T/pause2.bmp" 320 240 0 0 "$T/pause2.png"
    beside "$T/pause.png" "$T/pause1.png" "$T/pause2.png"
    title "$T/pause.png" "The pause (Enter or P): the status page, and Right: the items carried"
    finish "$T/pause.png" pause.png

    # To the field, then magic: A opens on the nearest monster, Z casts;
    # until a level. The moments are found in the trace.
    printf '9 DOWN\n58 RIGHT+X\n6 -\n' >"$T/fight.txt"
    local i
    for ((i = 0; i < 12; i++)); do printf '1 A\n6 -\n1 Z\n30 -\n' >>"$T/fight.txt"; done
    "$TOOL" run --quest "$QUEST" --script "$T/fight.txt" --trace "$T/fight.jsonl" >/dev/null
    local pointer magic level
    read -r pointer magic level < <(awk '
        function field(k,  i, r) {
            i = index($0, "\"" k "\":"); if (!i) return ""
            r = substr($0, i + length(k) + 3); sub(/[,}].*/, "", r); return r
        }
        {
            pass = field("pass")
            if (!pointer && field("menu_state") == 1) pointer = pass + 2
            if (!magic && index($0, "\"tick\":3,\"text\":\"\",\"colour\":0,\"sheet\":\"magic\"")) magic = pass
            if (!level && field("level") == 2) level = pass + 4   # the banner a few frames old
        }
        END { print pointer + 0, magic + 0, level + 0 }' "$T/fight.jsonl")
    for i in "$pointer" "$magic" "$level"; do
        [ "$i" -gt 0 ] || { echo "make_guide_images: the fight no longer shows the pointer, the magic and a level" >&2; exit 1; }
    done
    "$TOOL" run --quest "$QUEST" --script "$T/fight.txt" --shot "$pointer:$T/pointer.bmp" \
        --shot "$magic:$T/magic.bmp" --shot "$level:$T/level.bmp" >/dev/null
    crop "$T/pointer.bmp" 200 130 120 0 "$T/pointer.png"
    crop "$T/magic.bmp" 200 130 120 0 "$T/magic.png"
    crop "$T/level.bmp" 320 100 0 0 "$T/level.png"
    for s in pointer magic level; do
        zoom "$T/$s.png" 2 "$T/$s.png"
        margins "$T/$s.png" 0 22 0 0
    done
    text "$T/pointer.png" 2 2 13 "A: the hand over the nearest monster"
    text "$T/magic.png" 2 2 13 "Z: the magic strip plays, the damage rises"
    text "$T/level.png" 2 2 13 "the kill that reached 10 experience: the level banner, for 20 frames"
    beside "$T/field1.png" "$T/pointer.png" "$T/magic.png"
    below "$T/field.png" "$T/field1.png" "$T/level.png"
    title "$T/field.png" "Field.map in the demo: the magic attack and a level gained (game frames, twice size)"
    finish "$T/field.png" field.png
}

# ---------------------------------------------------------------- diagrams

# The hero's 12 x 4 box over cells and the trigger rule.
triggers() {
    local S=8 img=$T/trig.png    # 8 screen pixels a world pixel
    # Three columns of cells (world x 0..47) of one row; the event is in column 2.
    local parts=() x verdict
    for x in 20 24 32; do
        local p=$T/trig$x.png
        convert -size $((48 * S + 1))x$((16 * S + 1)) xc:'#e8f4e0' \
            -fill '#fff0a0' -stroke none -draw "rectangle $((32 * S)),0 $((48 * S)),$((16 * S))" \
            -fill none -stroke '#808080' -strokewidth 1 \
            -draw "line $((16 * S)),0 $((16 * S)),$((16 * S)) line $((32 * S)),0 $((32 * S)),$((16 * S))" \
            -draw "rectangle 0,0 $((48 * S)),$((16 * S))" \
            -fill 'rgba(0,160,255,0.6)' -stroke '#004080' -strokewidth 2 \
            -draw "rectangle $((x * S)),$((8 * S)) $(((x + 12) * S)),$((12 * S))" "$p"
        case $x in
        20) verdict="x = 20: the box covers column 1 only:
the event of column 2 does not run" ;;
        24) verdict="x = 24: the box spans columns 1 and 2:
the event runs when its trigger is 0 or 2" ;;
        32) verdict="x = 32 (also 36): the box lies inside column 2:
the event runs whatever its trigger" ;;
        esac
        margins "$p" 0 0 400 0
        text "$p" $((48 * S + 14)) $((5 * S)) 14 "$verdict"
        parts+=("$p")
    done
    local head=$T/trighead.png
    convert -size $((48 * S + 401))x22 xc:"$PAPER" "$head"
    text "$head" $((8 * S - 28)) 2 13 "column 0"
    text "$head" $((24 * S - 28)) 2 13 "column 1"
    text "$head" $((40 * S - 56)) 2 13 "column 2: event"
    below "$img" "$head" "${parts[@]}"
    note "$img" "The box is 4 pixels high and moves in steps of 4 from a tile corner, so it never spans two rows: for the hero, trigger 3 acts like 1."
    title "$img" "The hero's 12 x 4 box (blue) in one row of cells at three x positions (one world pixel = 8 screen pixels)"
    finish "$img" trigger.png
}

# Talking: the gap between the facing edges, and the other axis.
talk_diagram() {
    local S=6 parts=() i
    # hero box (x, y) 12 x 4, character box (x, y) 12 x 8, the caption
    local cases=("4 10 16 8|touching (gap 0): talks"
        "4 10 18 8|2 pixels apart: no answer"
        "6 16 16 6|the hero's top edge on its
bottom edge: still talks"
        "6 17 16 6|one pixel lower: no answer")
    for ((i = 0; i < ${#cases[@]}; i++)); do
        local geo=${cases[$i]%%|*} cap=${cases[$i]#*|} p=$T/talk$i.png hx hy cx cy
        read -r hx hy cx cy <<<"$geo"
        convert -size $((32 * S))x$((26 * S)) xc:'#e8f4e0' \
            -fill 'rgba(255,140,0,0.7)' -stroke '#804000' -strokewidth 2 \
            -draw "rectangle $((cx * S)),$((cy * S)) $(((cx + 12) * S)),$(((cy + 8) * S))" \
            -fill 'rgba(0,160,255,0.7)' -stroke '#004080' \
            -draw "rectangle $((hx * S)),$((hy * S)) $(((hx + 12) * S)),$(((hy + 4) * S))" "$p"
        margins "$p" 0 0 0 40
        text "$p" 2 $((26 * S + 4)) 13 "$cap"
        parts+=("$p")
    done
    beside "$T/talkd.png" "${parts[@]}"
    title "$T/talkd.png" "Talking with Z: hero (blue) facing right, character (orange); one world pixel = 6 screen pixels"
    finish "$T/talkd.png" talk.png
}

# The four output modes on one piece of a frame (engine-tool scale).
filters() {
    printf '1 -\n' >"$T/one.txt"
    "$TOOL" run --quest "$QUEST" --script "$T/one.txt" --shot "1:$T/f.bmp" >/dev/null
    crop "$T/f.bmp" 64 48 136 76 "$T/fpiece.bmp"
    local f parts=()
    zoom "$T/fpiece.bmp" 4 "$T/f0.png"
    "$TOOL" scale --filter double "$T/fpiece.bmp" "$T/f1.png" >/dev/null
    "$TOOL" scale --filter 2xsai "$T/fpiece.bmp" "$T/f2.png" >/dev/null
    "$TOOL" scale --filter eagle "$T/fpiece.bmp" "$T/f3.png" >/dev/null
    local names=("0 NORMAL (320 x 240)" "1 DOUBLE SIZE" "2 2xSAI" "3 SUPER EAGLE")
    for f in 0 1 2 3; do
        [ "$f" = 0 ] || zoom "$T/f$f.png" 2 "$T/f$f.png"
        margins "$T/f$f.png" 0 22 0 0
        text "$T/f$f.png" 2 2 13 "${names[$f]}"
        parts+=("$T/f$f.png")
    done
    beside "$T/filters.png" "${parts[@]}"
    title "$T/filters.png" "The display filters on a 64 x 48 piece of a frame: NORMAL shown 4 times, the 640 x 480 modes twice"
    finish "$T/filters.png" filters.png
}

tileset
door
filters
hero
characters
monsters
dialog
textbox
strips
fonts
hud_pieces
frames
triggers
talk_diagram
