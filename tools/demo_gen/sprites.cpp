// The hero, the villagers and the field monsters. Columns are directions
// (down, left, up, right); rows follow the entity states.
#include <allegro.h>

#include <cmath>

#include "tools/demo_gen/draw.h"
#include "tools/demo_gen/gen.h"

namespace {

using namespace pal;

// The values are used directly as sheet columns and as the first index of the sweep table, so
// changing their order moves cells and gives the sword arcs to the wrong directions.
enum { DOWN, LEFT, UP, RIGHT };

// Filled by position in HERO and in the villagers' table, so the order of the fields is part of
// the contract: swapping two colours still compiles and merely paints wrongly. Of the cloth
// shades, cloth_l lights the left edge, cloth_d darkens the right edge and cloth_m fills between.
struct Look {
    uint32_t skin, hair, cloth_d, cloth_m, cloth_l, legs, shoes;
    bool robe;       // a long robe or dress hides the legs
    bool long_hair;
    bool apron;
    bool beard;
};

// The defaults give a person standing still, so callers set just the fields their frame needs.
struct Pose {
    int step = 0;   // leg swing, -3..3
    int bob = 0;    // body raised by this many pixels
    int arm = 0;    // arm swing, -2..2
    bool reach = false;  // sword arm out
};

// One person with its feet on row `foot`, centred on column cx.
void person(BITMAP* b, int cx, int foot, const Look& L, int dir, const Pose& p) {
    // Everything from the waist up is measured from top, while shoes and hem are measured from
    // foot. A bob therefore lifts the body and leaves the feet on the ground; a robe grows longer
    // instead of leaving the floor.
    const int top = foot - p.bob;
    const bool side = dir == LEFT || dir == RIGHT;
    // Multiplying an x offset by face mirrors it, so one set of numbers serves both side views.
    const int face = dir == LEFT ? -1 : 1;
    // Legs.
    if (!L.robe) {
        if (side) {
            // The two legs swing by equal and opposite amounts. With step 2 facing right, one leg
            // covers cx to cx + 2 and the other cx - 3 to cx - 1.
            int a = p.step, c = -p.step;
            rect(b, cx - 2 + a * face, foot - 5, cx + (a * face), foot - 1, L.legs);
            rect(b, cx - 2 + a * face, foot, cx + 1 + a * face, foot, L.shoes);
            rect(b, cx - 1 + c * face, foot - 5, cx + 1 + c * face, foot - 1, L.legs);
            rect(b, cx - 1 + c * face, foot, cx + 2 + c * face, foot, L.shoes);
        } else {
            // Seen from the front or back, a step lifts one foot instead of moving it sideways.
            // Step 2 puts the left shoe at foot - 2 and keeps the right one on foot; step -2 does
            // the reverse.
            int ll = p.step > 0 ? p.step : 0, rl = p.step < 0 ? -p.step : 0;
            rect(b, cx - 4, foot - 5 - p.bob, cx - 2, foot - ll - 1, L.legs);
            rect(b, cx - 4, foot - ll, cx - 2, foot - ll, L.shoes);
            rect(b, cx + 1, foot - 5 - p.bob, cx + 3, foot - rl - 1, L.legs);
            rect(b, cx + 1, foot - rl, cx + 3, foot - rl, L.shoes);
        }
    }
    // Body.
    int bt = top - 13, bb = L.robe ? foot - 1 : top - 5;
    if (L.robe) {
        for (int y = bt; y <= bb; y++) {
            // The robe widens by a pixel on either side every four rows. With no bob it has 13
            // rows, and w runs from 5 at the shoulders to 8 at the hem.
            int w = 5 + (y - bt) / 4;
            rect(b, cx - w, y, cx + w - 1, y, L.cloth_m);
            px(b, cx - w, y, L.cloth_l);
            px(b, cx + w - 1, y, L.cloth_d);
        }
        if (side) {  // feet peek out under the hem
            rect(b, cx - 1 + face * 2, foot, cx + 1 + face * 2, foot, L.shoes);
        } else {
            rect(b, cx - 3, foot, cx - 2, foot, L.shoes);
            rect(b, cx + 1, foot, cx + 2, foot, L.shoes);
        }
    } else {
        rect(b, cx - 5, bt, cx + 4, bb, L.cloth_m);
        rect(b, cx - 5, bt, cx - 4, bb, L.cloth_l);
        rect(b, cx + 3, bt, cx + 4, bb, L.cloth_d);
        rect(b, cx - 5, bb - 1, cx + 4, bb - 1, L.cloth_d);  // belt
        if (!side) px(b, cx, bb - 1, GOLD_M);
    }
    // Painted after the belt so that it covers it, and before the arms so that they stay in front.
    // From behind there is no apron, and in profile it moves one pixel towards the facing side.
    if (L.apron && dir != UP) rect(b, cx - 3 + (side ? face : 0), bt + 3, cx + 2 + (side ? face : 0), bb, WHITE);
    // Arms.
    if (side) {
        // A side view shows a single arm. reach pushes it four pixels forward; the front and back
        // views ignore reach, and there the sword alone shows the blow.
        int ax = cx - 1 + face * (p.reach ? 4 : 0);
        rect(b, ax, bt + 1 + p.arm, ax + 2, bt + 6 + p.arm, L.cloth_d);
        rect(b, ax, bt + 7 + p.arm, ax + 2, bt + 7 + p.arm, L.skin);
    } else {
        // The arms swing against each other: with arm at 2 the left sleeve starts at bt + 3 and
        // the right one at bt - 1.
        rect(b, cx - 7, bt + 1 + p.arm, cx - 6, bt + 6 + p.arm, L.cloth_l);
        rect(b, cx - 7, bt + 7 + p.arm, cx - 6, bt + 7 + p.arm, L.skin);
        rect(b, cx + 5, bt + 1 - p.arm, cx + 6, bt + 6 - p.arm, L.cloth_d);
        rect(b, cx + 5, bt + 7 - p.arm, cx + 6, bt + 7 - p.arm, L.skin);
    }
    // Head.
    int hy = bt - 5;
    disc(b, cx, hy, 5, L.skin);
    rect(b, cx - 1, bt - 1, cx, bt, L.skin);  // neck
    if (dir == UP) {
        // Same centre and radius as the skin disc, so the hair hides the head completely.
        disc(b, cx, hy, 5, L.hair);
        if (L.long_hair) rect(b, cx - 5, hy, cx + 4, hy + 7, L.hair);
    } else {
        // Hair over the top half, and over the back of the head from the side.
        for (int y = hy - 5; y <= hy; y++)
            for (int x = cx - 5; x <= cx + 5; x++) {
                int dx = x - cx, dy = y - hy;
                // The limit of 26 is slightly more than 5 squared, which lets the hair bulge a
                // little: (5, -1) gives 26 and is kept, (5, -2) gives 29 and is dropped.
                if (dx * dx + dy * dy > 26) continue;
                // Rows above hy - 1 are all hair. In the last two rows it stays behind the face:
                // facing left, dx 3 gives -3 and is hair, while dx -3 gives 3 and stays skin. From
                // the front it is left at the temples.
                bool fringe = y < hy - 1 || (side ? dx * face < -1 : (dx < -3 || dx > 3));
                if (fringe) px(b, x, y, L.hair);
            }
        if (L.long_hair) {
            // Facing left, the first x is the larger one (cx + 5, then cx + 2), so this call and
            // the side view's beard rely on rect taking its corners in either order.
            if (side) rect(b, cx - 5 * face, hy, cx - 2 * face, hy + 6, L.hair);
            else {
                rect(b, cx - 5, hy, cx - 4, hy + 6, L.hair);
                rect(b, cx + 4, hy, cx + 5, hy + 6, L.hair);
            }
        }
        if (side) {
            px(b, cx + 3 * face, hy + 1, BLACK);
            px(b, cx + 5 * face, hy + 2, L.skin);  // nose
        } else {
            px(b, cx - 2, hy + 1, BLACK);
            px(b, cx + 2, hy + 1, BLACK);
            // The cheek colour is fixed, so on a person whose skin is SKIN_D these two pixels do
            // not show.
            px(b, cx - 3, hy + 3, SKIN_D);
            px(b, cx + 3, hy + 3, SKIN_D);
        }
        // The beard is grey whatever the hair colour is, and it is painted after the hair so that
        // it lies over long strands.
        if (L.beard) {
            if (side) rect(b, cx, hy + 3, cx + 4 * face, hy + 6, HAIR_GREY);
            else rect(b, cx - 3, hy + 3, cx + 3, hy + 6, HAIR_GREY);
        }
    }
}

// A sword held by the hand at (hx, hy), pointing along `deg` (0 right, 90 down).
void sword(BITMAP* b, int cx, int cy, double deg, bool trail, double from_deg) {
    const double pi = 3.14159265358979;
    double a = deg * pi / 180;
    // Turns a distance and an angle around (cx, cy) into a pixel. Since y grows downwards, rising
    // angles turn clockwise on screen: r 17 at 90 degrees is (cx, cy + 17). Rounding instead of
    // truncating keeps opposite directions symmetric.
    auto at = [&](double r, double ang, int& x, int& y) {
        x = cx + int(std::lround(r * std::cos(ang)));
        y = cy + int(std::lround(r * std::sin(ang)));
    };
    if (trail) {
        // The sweep's trail: a thin arc behind the blade.
        double a0 = from_deg * pi / 180;
        // Thirteen samples include both ends of the arc. The widest turn between two frames is 50
        // degrees, about 14 pixels at radius 16, so neighbouring samples lie little more than a
        // pixel apart.
        for (int k = 0; k <= 12; k++) {
            double t = a0 + (a - a0) * k / 12.0;
            int x, y;
            at(15, t, x, y);
            px(b, x, y, STEEL_L);
            at(16, t, x, y);
            px(b, x, y, WHITE);
        }
    }
    int x0, y0, x1, y1;
    at(5, a, x0, y0);
    at(17, a, x1, y1);
    seg(b, x0, y0, x1, y1, STEEL_L);
    // Two shifted copies give the blade thickness at any angle: a level blade gains it from the
    // shift in y, an upright one from the shift in x.
    seg(b, x0 + 1, y0, x1 + 1, y1, STEEL_D);
    seg(b, x0, y0 + 1, x1, y1 + 1, STEEL_D);
    // Cross-guard and grip.
    int hx, hy;
    at(6, a, hx, hy);
    // A quarter turn from the blade gives the guard's direction. It reaches two pixels either way
    // from radius 6, and is drawn after the blade so that it crosses over it.
    int px0 = hx + int(std::lround(2 * std::cos(a + pi / 2))), py0 = hy + int(std::lround(2 * std::sin(a + pi / 2)));
    int px1 = hx - int(std::lround(2 * std::cos(a + pi / 2))), py1 = hy - int(std::lround(2 * std::sin(a + pi / 2)));
    seg(b, px0, py0, px1, py1, GOLD_M);
    at(3, a, hx, hy);
    px(b, hx, hy, WOOD_D);
}

const Look HERO = {SKIN_M, HAIR_BROWN, BLUE_D, BLUE_M, BLUE_L, WOOD_D, BLACK, false, false, false, false};

}  // namespace

// Writes two pictures and returns true when both were saved. In the sheet, row 0 stands, rows 1 to
// 6 walk, 7 to 10 swing the sword and 11 to 16 repeat the walk with wider swings.
bool make_player_set(const std::string& out) {
    const int CW = 80, CH = 60;
    BITMAP* b = new_sheet(CW * 4, CH * 17);
    if (!b) return false;
    static const int walk_step[6] = {1, 2, 1, -1, -2, -1};
    static const int walk_bob[6] = {0, 1, 0, 0, 1, 0};
    // Sword sweeps across the facing side, in four steps.
    static const double sweep[4][4] = {
        {20, 60, 110, 160}, {110, 150, 200, 250}, {200, 240, 290, 340}, {-70, -30, 20, 70}};
    for (int dir = 0; dir < 4; dir++) {
        for (int row = 0; row < 17; row++) {
            const int ox = dir * CW, oy = row * CH;
            // The box spans x 34 to 45 and y 48 to 51, so its middle is 40 and its last row 51.
            const int cx = ox + 40, foot = oy + 51;  // feet on the 12 x 4 box at (34, 48)
            Pose p;
            if (row >= 1 && row <= 6) {
                p.step = walk_step[row - 1];
                p.bob = walk_bob[row - 1];
                // Division drops the fraction towards zero, so steps of 1 and -1 leave the arms
                // still and the steps of 2 and -2 swing them by one.
                p.arm = p.step / 2;
            } else if (row >= 11) {
                // Multiplying before dividing matters: the steps become 1, 3, 1, -1, -3, -1. The
                // body is also one pixel higher than in the walk, and the arms follow the full
                // step.
                p.step = walk_step[row - 11] * 3 / 2;
                p.bob = walk_bob[row - 11] + 1;
                p.arm = p.step;
            }
            if (row >= 7 && row <= 10) {
                int k = row - 7;
                p.reach = true;
                // The first frame has no earlier angle, so from equals deg and the trail is off.
                // The trail interpolates plain numbers, so a sweep must not wrap: the one facing
                // right starts at -70, because going from 330 to 20 would run 310 degrees
                // backwards.
                double deg = sweep[dir][k], from = sweep[dir][k > 0 ? k - 1 : 0];
                int sx = cx, sy = foot - 9;
                if (dir == UP) {
                    // Facing away, the sword is in front of the hero and so behind him for the
                    // viewer; it goes down first and the body covers it. The other directions draw
                    // it on top.
                    sword(b, sx, sy, deg, k > 0, from);
                    person(b, cx, foot, HERO, dir, p);
                } else {
                    person(b, cx, foot, HERO, dir, p);
                    sword(b, sx, sy, deg, k > 0, from);
                }
            } else {
                person(b, cx, foot, HERO, dir, p);
            }
            // Runs once the cell is complete, so that body and sword get their outline together.
            outline(b, ox, oy, CW, CH);
        }
    }
    // The name is joined on without a separator, so out must already end in one.
    bool ok = save_picture(b, out + "Playersets/KestorSword.bmp");
    destroy_bitmap(b);

    // Portrait: the hero's face, 16 x 16, on a dark ground.
    BITMAP* pic = new_sheet(16, 16);
    rect(pic, 0, 0, 15, 15, UI_M);
    rect(pic, 3, 12, 12, 15, BLUE_M);
    disc(pic, 8, 8, 5, SKIN_M);
    for (int y = 2; y <= 7; y++)
        for (int x = 3; x <= 13; x++) {
            int dx = x - 8, dy = y - 8;
            // A limit of 28 puts the hair slightly outside the radius 5 face. Rows 6 and 7 keep it
            // at the sides, leaving the forehead bare.
            if (dx * dx + dy * dy <= 28 && (y < 6 || dx < -3 || dx > 3)) px(pic, x, y, HAIR_BROWN);
        }
    px(pic, 6, 9, BLACK);
    px(pic, 10, 9, BLACK);
    px(pic, 8, 11, SKIN_D);
    // The save stands before the && so that the portrait is written even if the sheet failed.
    ok = save_picture(pic, out + "Playersets/KestorPortrait.bmp") && ok;
    destroy_bitmap(pic);
    return ok;
}

bool make_char_set(const std::string& out) {
    const int CW = 25, CH = 40;
    // A person's index picks a block of four rows in the sheet. Append new ones at the end:
    // inserting one moves all the blocks below it.
    const Look kinds[] = {
        // 0 the elder: grey hair and beard, purple robe
        {SKIN_M, HAIR_GREY, PURPLE_D, PURPLE_M, PURPLE_L, WOOD_D, BLACK, true, false, false, true},
        // 1 a woman in a red dress
        {SKIN_M, HAIR_BLOND, RED_D, RED_M, RED_L, WOOD_D, WOOD_D, true, true, false, false},
        // 2 a boy in green
        {SKIN_M, HAIR_BROWN, GREEN_D, GREEN_M, GREEN_L, BLUE_D, BLACK, false, false, false, false},
        // 3 the shopkeeper with an apron
        {SKIN_D, BLACK, BLUE_D, BLUE_M, BLUE_L, WOOD_D, BLACK, false, false, true, false},
        // 4 the neighbour: a man in an orange tunic
        {SKIN_M, HAIR_BROWN, ORANGE_D, ORANGE_M, ORANGE_L, WOOD_M, BLACK, false, false, false, true},
        // 5 the scout in a teal coat
        {SKIN_D, HAIR_BLOND, TEAL_D, TEAL_M, TEAL_L, GREY_D, WOOD_D, false, false, false, false},
    };
    // Both the sheet's height and the loop follow from the table's length; six people give 24
    // rows, or 960 pixels.
    constexpr int KINDS = sizeof kinds / sizeof kinds[0];
    BITMAP* b = new_sheet(CW * 4, CH * 4 * KINDS);
    if (!b) return false;
    static const int step[4] = {0, 1, 0, -1};
    for (int k = 0; k < KINDS; k++)
        for (int f = 0; f < 4; f++)
            for (int dir = 0; dir < 4; dir++) {
                // Frames of one person are stacked before the next person starts: person 2 in
                // frame 1 is row 9, at y 360.
                int ox = dir * CW, oy = (k * 4 + f) * CH;
                Pose p;
                p.step = step[f] * 2;
                p.arm = step[f];
                p.bob = f % 2;
                person(b, ox + 12, oy + 37, kinds[k], dir, p);  // feet on the box at (7, 30)
                outline(b, ox, oy, CW, CH);
            }
    bool ok = save_picture(b, out + "Charsets/Villagers.bmp");
    destroy_bitmap(b);
    return ok;
}

namespace {

// Box 12 x 8 at (20, 35) of a 60 x 60 cell: the body sits on it.
// A fire slime is the same body in embers' colours, with a crest of flame.
void slime(BITMAP* b, int ox, int oy, int dir, int row, bool fire = false) {
    // The box's middle is 20 + 6 = 26, and 43 is the row just below it, 35 + 8.
    int cx = ox + 26, base = oy + 43;
    int rx = 9, ry = 7, lift = 0;
    uint32_t d = GREEN_D, m = GREEN_M, l = GREEN_L;
    if (fire) {
        d = RED_D;
        m = ORANGE_M;
        l = GOLD_L;
    }
    if (row >= 1 && row <= 4) {  // squash and stretch
        static const int sx[4] = {1, 0, -1, 0};
        // Width and height change in opposite directions, so the body seems to keep its volume: 10
        // x 6, 9 x 7, 8 x 8, then 9 x 7 again.
        rx += sx[row - 1];
        ry -= sx[row - 1];
    } else if (row >= 5 && row <= 8) {  // hopping
        static const int hop[4] = {2, 6, 6, 2};
        lift = hop[row - 5];
        rx -= 1;
        ry += 1;
    } else if (row == 9) {  // struck: flattened and pale
        rx = 11;
        ry = 4;
        d = fire ? ORANGE_M : GREEN_M;
        m = fire ? ORANGE_L : GREEN_L;
        l = WHITE;
    }
    // Has to follow the changes to ry. Taking the centre from the final height keeps the bottom on
    // base: a struck slime has ry 4 and its centre at 39. Only lift raises it off the ground.
    int cy = base - ry - lift;
    if (fire && row != 9) {
        // Three flickering tongues over the crown, taller in turn.
        for (int k = -1; k <= 1; k++) {
            // The heights 4, 6 and 8 move round with the row: left to right they are 4, 6, 8 in
            // row 0 and 6, 8, 4 in row 1. The tongues are drawn before the body, which hides their
            // roots.
            int h = 4 + (k + 1 + row) % 3 * 2, fx = cx + k * 4;
            triangle(b, fx - 2, cy - ry + 2, fx + 2, cy - ry + 2, fx + (row % 2 ? 1 : -1), cy - ry - h, col(RED_M));
            seg(b, fx, cy - ry + 1, fx, cy - ry - h / 2, GOLD_L);
        }
    }
    oval(b, cx, cy, rx, ry, d);
    // A smaller oval shifted up and left leaves a dark rim at the lower right, as if lit from the
    // upper left.
    oval(b, cx - 1, cy - 1, rx - 1, ry - 1, m);
    oval(b, cx - rx / 2, cy - ry / 2, 2, 1, l);
    px(b, cx - rx / 2 - 1, cy - ry / 2 - 1, WHITE);
    if (dir != UP) {
        int shift = dir == LEFT ? -3 : dir == RIGHT ? 3 : 0;
        if (row == 9) {
            // Screwed-up eyes.
            seg(b, cx - 4 + shift, cy, cx - 2 + shift, cy, BLACK);
            seg(b, cx + 2 + shift, cy, cx + 4 + shift, cy, BLACK);
        } else {
            rect(b, cx - 4 + shift, cy - 1, cx - 3 + shift, cy + 1, BLACK);
            rect(b, cx + 3 + shift, cy - 1, cx + 4 + shift, cy + 1, BLACK);
            px(b, cx - 4 + shift, cy - 1, WHITE);
            px(b, cx + 3 + shift, cy - 1, WHITE);
        }
    }
    outline(b, ox, oy, 60, 60);
}

// Uses the same rows as the slime, since they share a sheet: 0 at rest, 1 to 4 and 5 to 8 two
// movements of four frames, 9 struck.
void bat(BITMAP* b, int ox, int oy, int dir, int row) {
    // Flies above its shadow; the wings beat through the walk frames.
    int cx = ox + 26, cy = oy + 22;
    int wing = 0;  // -1 down, 0 level, 1 up
    if (row >= 1 && row <= 4) {
        static const int w[4] = {1, 0, -1, 0};
        wing = w[row - 1];
        cy += row % 2;
    } else if (row >= 5 && row <= 8) {
        static const int w[4] = {1, -1, 1, -1};
        // Without the level frames the wings beat twice in four frames, where the walk beats once.
        wing = w[row - 5];
        cy -= 2;
    }
    uint32_t d = PURPLE_D, m = PURPLE_M, l = PURPLE_L;
    if (row == 9) {
        d = RED_D;
        m = RED_M;
        l = RED_L;
        cy += 4;
    }
    // Wings: fans of lines from the shoulders.
    for (int s = -1; s <= 1; s += 2) {
        // The tip is at cy - 8 with the wing up, cy - 2 level and cy + 4 down. A struck bat lets
        // both tips hang at cy + 6.
        int tipx = cx + s * 15, tipy = cy - 6 * wing - 2;
        if (row == 9) tipy = cy + 6;
        triangle(b, cx + s * 2, cy - 2, tipx, tipy, cx + s * 4, cy + 4, col(d));
        triangle(b, cx + s * 4, cy + 4, tipx, tipy, cx + s * 11, cy + 3 - 3 * wing, col(d));
        seg(b, cx + s * 2, cy - 2, tipx, tipy, m);
    }
    disc(b, cx, cy, 4, m);
    disc(b, cx - 1, cy - 1, 2, l);
    // Ears.
    px(b, cx - 3, cy - 5, m);
    px(b, cx + 3, cy - 5, m);
    px(b, cx - 3, cy - 4, m);
    px(b, cx + 3, cy - 4, m);
    if (dir != UP) {
        int shift = dir == LEFT ? -2 : dir == RIGHT ? 2 : 0;
        px(b, cx - 2 + shift, cy, row == 9 ? BLACK : GOLD_L);
        px(b, cx + 2 + shift, cy, row == 9 ? BLACK : GOLD_L);
        px(b, cx - 1 + shift, cy + 2, WHITE);
        px(b, cx + 1 + shift, cy + 2, WHITE);
    }
    outline(b, ox, oy, 60, 60);
}

// A ghost floats above its box, its hem waving through the frames; struck,
// it flashes red and sinks.
void ghost(BITMAP* b, int ox, int oy, int dir, int row) {
    int cx = ox + 26, top = oy + 14;
    // Rows 1 and 5 rise a pixel, rows 3 and 7 sink one. The range check matters for row 9, whose
    // remainder is also 1 and which would otherwise rise.
    int bob = row >= 1 && row <= 8 ? (row % 4 == 1 ? -1 : row % 4 == 3 ? 1 : 0) : 0;
    uint32_t d = TEAL_L, m = GREY_L, l = WHITE;
    if (row == 9) {
        d = RED_M;
        m = RED_L;
        l = WALL_L;
        top += 5;
    }
    top += bob;
    // Taken after the bob and the sinking, so the hem, hands and face all move with the head.
    int bottom = top + 22;
    disc(b, cx, top + 8, 8, d);
    disc(b, cx - 1, top + 7, 7, m);
    rect(b, cx - 8, top + 8, cx + 8, bottom - 2, d);
    rect(b, cx - 7, top + 8, cx + 6, bottom - 3, m);
    // The hem: four points that shift each frame.
    for (int k = 0; k < 4; k++) {
        // Neighbouring points shift in turn: the offsets are 0, 1, 0, 1 in even rows and 1, 0, 1,
        // 0 in odd ones, which makes the hem ripple.
        int x = cx - 8 + k * 4 + (row + k) % 2;
        triangle(b, x, bottom - 2, x + 4, bottom - 2, x + 2, bottom + 2, col(d));
    }
    oval(b, cx - 4, top + 4, 2, 1, l);
    // Arms held forward.
    int reach = row >= 5 && row <= 8 ? 3 : 1;
    disc(b, cx - 9 - reach, top + 13, 2, m);
    disc(b, cx + 9 + reach, top + 13, 2, m);
    if (dir != UP) {
        int shift = dir == LEFT ? -3 : dir == RIGHT ? 3 : 0;
        rect(b, cx - 4 + shift, top + 7, cx - 2 + shift, top + 10, BLACK);
        rect(b, cx + 2 + shift, top + 7, cx + 4 + shift, top + 10, BLACK);
        if (row != 9) {
            px(b, cx - 3 + shift, top + 8, TEAL_M);
            px(b, cx + 3 + shift, top + 8, TEAL_M);
        }
        oval(b, cx + shift, top + 14, 2, 1 + (row % 2), BLACK);
    }
    // Its faint shadow on the floor box.
    for (int x = cx - 5; x <= cx + 5; x += 2) px(b, x, oy + 42, OUTLINE);
    outline(b, ox, oy, 60, 60);
}

}  // namespace

// Two monsters stand side by side, 240 pixels each: four directions of 60 across and ten rows of
// 60 down.
bool make_dungeon_monster_set(const std::string& out) {
    BITMAP* b = new_sheet(480, 600);
    if (!b) return false;
    for (int row = 0; row < 10; row++)
        for (int dir = 0; dir < 4; dir++) {
            slime(b, 0 + dir * 60, row * 60, dir, row, true);
            ghost(b, 240 + dir * 60, row * 60, dir, row);
        }
    bool ok = save_picture(b, out + "Monstersets/Dungeon.bmp");
    destroy_bitmap(b);
    return ok;
}

// Same layout as the dungeon sheet, with the plain slime on the left and the bat on the right.
bool make_monster_set(const std::string& out) {
    BITMAP* b = new_sheet(480, 600);
    if (!b) return false;
    for (int row = 0; row < 10; row++)
        for (int dir = 0; dir < 4; dir++) {
            slime(b, 0 + dir * 60, row * 60, dir, row);
            bat(b, 240 + dir * 60, row * 60, dir, row);
        }
    bool ok = save_picture(b, out + "Monstersets/Field.bmp");
    destroy_bitmap(b);
    return ok;
}
