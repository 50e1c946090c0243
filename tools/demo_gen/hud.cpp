// Head-up display pieces, the text box frame, the magic effect, the remains
// animation and the three glyph sheets. Glyphs come from Allegro's built-in
// 8 x 8 font, part of the library itself.
#include <allegro.h>

#include <algorithm>
#include <cmath>

#include "tools/demo_gen/draw.h"
#include "tools/demo_gen/gen.h"

namespace {

using namespace pal;

bool save_and_free(BITMAP* b, const std::string& path) {
    bool ok = save_picture(b, path);
    destroy_bitmap(b);
    return ok;
}

void potion(BITMAP* b, int ox, uint32_t d, uint32_t m, uint32_t l, bool big) {
    int r = big ? 6 : 4, cy = big ? 9 : 10;
    rect(b, ox + 6, cy - r - 3, ox + 9, cy - r + 1, GREY_L);  // neck
    rect(b, ox + 6, cy - r - 4, ox + 9, cy - r - 3, WOOD_M);  // cork
    disc(b, ox + 8, cy + 1, r, d);
    disc(b, ox + 8, cy + 1, r - 1, m);
    rect(b, ox + 8 - r + 1, cy - 1, ox + 8 + r - 1, cy - 1, l);
    px(b, ox + 6, cy - 1 + 1 - r / 2, WHITE);
    px(b, ox + 5, cy, WHITE);
    outline(b, ox, 0, 16, 16);
}

// Remains: a puff of dust that settles into a small pile of bones, then
// thins out; 10 frames of 40 x 40, the pile resting on the frame's bottom.
BITMAP* remains() {
    BITMAP* b = new_sheet(40, 400);
    for (int f = 0; f < 10; f++) {
        int oy = f * 40;
        if (f < 4) {
            int r = 3 + f * 3;
            for (int k = 0; k < 10; k++) {
                double a = k * 0.628 + f * 0.3;
                int x = 20 + int(std::lround(std::cos(a) * r)), y = oy + 30 + int(std::lround(std::sin(a) * r * 0.6));
                disc(b, x, y, 3 - f / 2, f % 2 ? GREY_L : WHITE);
            }
        }
        if (f >= 2) {
            // Skull and crossed bones.
            seg(b, 12, oy + 37, 28, oy + 33, WALL_L);
            seg(b, 12, oy + 33, 28, oy + 37, WALL_L);
            disc(b, 12, oy + 37, 1, WALL_L);
            disc(b, 28, oy + 33, 1, WALL_L);
            disc(b, 12, oy + 33, 1, WALL_L);
            disc(b, 28, oy + 37, 1, WALL_L);
            disc(b, 20, oy + 31, 4, WALL_L);
            rect(b, 18, oy + 34, 22, oy + 36, WALL_L);
            px(b, 18, oy + 31, BLACK);
            px(b, 22, oy + 31, BLACK);
            px(b, 20, oy + 35, WALL_D);
            outline(b, 0, oy, 40, 40);
        }
        if (f >= 7) {
            // Fade by punching out a growing share of pixels.
            for (int y = 0; y < 40; y++)
                for (int x = 0; x < 40; x++)
                    if (int(hash3(f, x, y) % 4) < f - 6) px(b, x, oy + y, MAGENTA);
        }
    }
    return b;
}

// The magic burst: a gem that flashes and throws sparks, 12 frames of 60 x 60.
BITMAP* gem_attack() {
    BITMAP* b = new_sheet(60, 720);
    const int cx = 40, cyo = 42;
    for (int f = 0; f < 12; f++) {
        int oy = f * 60, cy = oy + cyo;
        int ring = 4 + f * 2;
        if (f < 10) {
            for (int k = 0; k < 16; k++) {
                double a = k * 3.14159265 / 8 + f * 0.2;
                int x = cx + int(std::lround(std::cos(a) * ring)), y = cy + int(std::lround(std::sin(a) * ring * 0.8));
                uint32_t c = k % 2 ? BLUE_L : WHITE;
                if (x >= 1 && x < 59 && y >= oy + 1 && y < oy + 59) {
                    px(b, x, y, c);
                    px(b, x + 1, y, BLUE_M);
                    px(b, x, y + 1, BLUE_M);
                }
            }
        }
        int g = f < 6 ? 3 + f : 14 - f;  // the gem grows, then shrinks
        if (g > 0) {
            triangle(b, cx, cy - g * 2, cx - g, cy, cx + g, cy, col(BLUE_L));
            triangle(b, cx - g, cy, cx + g, cy, cx, cy + g * 2, col(BLUE_M));
            seg(b, cx, cy - g * 2, cx, cy + g * 2, WHITE);
            outline(b, 0, oy, 60, 60, UI_D);
        }
    }
    return b;
}

}  // namespace

bool make_interface(const std::string& out) {
    bool ok = true;

    // Text box pieces: 3 columns x 5 rows of 16 x 16, a rounded light frame
    // around a dark blue body.
    {
        BITMAP* b = new_sheet(48, 80);
        rect(b, 0, 0, 47, 79, UI_M);
        for (int y = 0; y < 80; y++)
            for (int x = 0; x < 48; x++)
                if ((x + y) % 4 == 0 && hash3(3, x, y) % 3 == 0) px(b, x, y, UI_D);
        // Frame lines: 2 px light, 1 px dark inside, on the outer edges.
        rect(b, 0, 0, 47, 1, UI_L);
        rect(b, 0, 78, 47, 79, UI_L);
        rect(b, 0, 0, 1, 79, UI_L);
        rect(b, 46, 0, 47, 79, UI_L);
        rect(b, 2, 2, 45, 2, UI_D);
        rect(b, 2, 77, 45, 77, UI_D);
        rect(b, 2, 2, 2, 77, UI_D);
        rect(b, 45, 2, 45, 77, UI_D);
        // Rounded corners: the outermost corner pixels are transparent.
        for (int k = 0; k < 2; k++) {
            px(b, k, 0, MAGENTA); px(b, 0, k, MAGENTA);
            px(b, 47 - k, 0, MAGENTA); px(b, 47, k, MAGENTA);
            px(b, k, 79, MAGENTA); px(b, 0, 79 - k, MAGENTA);
            px(b, 47 - k, 79, MAGENTA); px(b, 47, 79 - k, MAGENTA);
        }
        px(b, 1, 1, UI_L); px(b, 46, 1, UI_L); px(b, 1, 78, UI_L); px(b, 46, 78, UI_L);
        ok = save_and_free(b, out + "Dialogsets/Default.bmp") && ok;
    }

    ok = save_and_free(gem_attack(), out + "Magicsets/GemAttack.bmp") && ok;
    ok = save_and_free(remains(), out + "Graphic/Skeleton.bmp") && ok;

    {   // Portrait frame: a gold ring, magenta inside.
        BITMAP* b = new_sheet(16, 16);
        rect(b, 0, 0, 15, 0, GOLD_L);
        rect(b, 0, 0, 0, 15, GOLD_L);
        rect(b, 15, 0, 15, 15, GOLD_D);
        rect(b, 0, 15, 15, 15, GOLD_D);
        px(b, 1, 1, GOLD_M); px(b, 14, 1, GOLD_M); px(b, 1, 14, GOLD_M); px(b, 14, 14, GOLD_M);
        ok = save_and_free(b, out + "Graphic/PortraitRect.bmp") && ok;
    }
    {   // Shadow: a dithered ellipse reads as soft under a masked copy.
        BITMAP* b = new_sheet(12, 6);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 12; x++) {
                double dx = (x - 5.5) / 6, dy = (y - 2.5) / 3;
                double r = dx * dx + dy * dy;
                if (r <= 1 && (r < 0.45 || (x + y) % 2 == 0)) px(b, x, y, OUTLINE);
            }
        ok = save_and_free(b, out + "Graphic/Shadow.bmp") && ok;
    }
    {   // Target pointer: a white gauntlet pointing down.
        BITMAP* b = new_sheet(16, 16);
        rect(b, 4, 1, 11, 7, WHITE);      // back of the hand
        rect(b, 4, 1, 11, 1, GREY_L);
        rect(b, 7, 8, 9, 13, WHITE);      // index finger
        px(b, 8, 14, WHITE);
        rect(b, 4, 8, 5, 9, GREY_L);      // curled fingers
        rect(b, 10, 8, 11, 9, GREY_L);
        rect(b, 4, 4, 11, 4, BLUE_M);     // cuff
        outline(b, 0, 0, 16, 16);
        ok = save_and_free(b, out + "Graphic/hand.bmp") && ok;
    }
    {   // Gauges: weapon (orange) at x 0..10, magic (blue) at x 11..21; level
        // L fills L quarters of the strip at y 7 L.
        BITMAP* b = new_sheet(22, 35);
        for (int g = 0; g < 2; g++)
            for (int level = 0; level <= 4; level++) {
                int ox = g * 11, oy = level * 7;
                rect(b, ox, oy, ox + 10, oy + 6, OUTLINE);
                rect(b, ox + 1, oy + 1, ox + 9, oy + 5, UI_D);
                int fill = level * 9 / 4;
                uint32_t m = g ? BLUE_L : GOLD_M, l = g ? WHITE : GOLD_L, d = g ? BLUE_M : RED_M;
                if (fill > 0) {
                    rect(b, ox + 1, oy + 1, ox + fill, oy + 5, m);
                    rect(b, ox + 1, oy + 1, ox + fill, oy + 1, l);
                    rect(b, ox + 1, oy + 5, ox + fill, oy + 5, d);
                }
                if (level == 4) px(b, ox + 8, oy + 2, WHITE);
            }
        ok = save_and_free(b, out + "Graphic/EnergyBar.bmp") && ok;
    }
    {   // Selection frame of the inventory and shop, magenta inside.
        BITMAP* b = new_sheet(24, 24);
        rect(b, 0, 0, 23, 23, OUTLINE);
        rect(b, 1, 1, 22, 22, GOLD_L);
        rect(b, 2, 2, 21, 21, GOLD_D);
        rect(b, 3, 3, 20, 20, MAGENTA);
        for (int k : {0, 23}) {
            px(b, k, 0, MAGENTA); px(b, 0, k, MAGENTA);
            px(b, 23, k, MAGENTA); px(b, k, 23, MAGENTA);
        }
        ok = save_and_free(b, out + "Graphic/SelectionRect.bmp") && ok;
    }
    {   // Item icons: 0 small red potion, 1 big red potion, 2 blue potion.
        BITMAP* b = new_sheet(48, 16);
        potion(b, 0, RED_D, RED_M, RED_L, false);
        potion(b, 16, RED_D, RED_M, RED_L, true);
        potion(b, 32, BLUE_D, BLUE_M, BLUE_L, false);
        ok = save_and_free(b, out + "Graphic/Objects.bmp") && ok;
    }
    return ok;
}

namespace {

// Draws Allegro's 8 x 8 glyph of `code` in `fg` at (x, y) of a magenta sheet.
void glyph8(BITMAP* b, int x, int y, int code, uint32_t fg) {
    char s[2] = {char(code), 0};
    textout_ex(b, font, s, x, y, col(fg), -1);
}

// Small fonts: slash, digits, then '+', 8 x 8; the glyph in 7 x 7 with a
// shadow. Row `row` of `b` gets the first `count` cells in `fg`.
void small_glyphs(BITMAP* b, int row, uint32_t fg, int count) {
    const char cells[13] = "/0123456789+";
    BITMAP* g = new_sheet(8, 8);
    for (int k = 0; k < count; k++) {
        clear_to_color(g, col(MAGENTA));
        glyph8(g, 0, 0, cells[k], fg);
        for (int y = 7; y >= 0; y--)
            for (int x = 7; x >= 0; x--)
                if (!is_clear(g, x, y) && getpixel(g, x, y) == col(fg) && x + 1 < 8 && y + 1 < 8 &&
                    is_clear(g, x + 1, y + 1))
                    px(g, x + 1, y + 1, OUTLINE);
        blit(g, b, 0, 0, 8 * k, 8 * row, 8, 8);
    }
    destroy_bitmap(g);
}

}  // namespace

bool make_fonts(const std::string& out) {
    bool ok = true;
    // Big font: 16 x 16 cells, codes 32..159. Text advances only 10 pixels
    // (8 for the shop's digits), so the 8 x 8 glyph is stretched in height
    // only and outlined: 9 pixels wide, 16 high.
    {
        BITMAP* sheet = new_sheet(256, 128);
        BITMAP* small = new_sheet(8, 8);
        BITMAP* big = new_sheet(16, 16);
        for (int n = 0; n < 128; n++) {
            int code = 32 + n;
            clear_to_color(small, col(MAGENTA));
            clear_to_color(big, col(MAGENTA));
            if (code < 127) glyph8(small, 0, 0, code, WHITE);  // 127..159 stay blank
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 7; x++)
                    if (!is_clear(small, x, y)) {
                        uint32_t c = y < 3 ? WHITE : y < 6 ? GREY_L : GREY_M;  // a touch of shading
                        int y0 = 1 + 2 * y, y1 = y < 7 ? y0 + 1 : y0;
                        rect(big, 1 + x, y0, 1 + x, std::min(y1, 14), c);
                    }
            outline(big, 0, 0, 16, 16, BLACK);
            blit(big, sheet, 0, 0, 16 * (n % 16), 16 * (n / 16), 16, 16);
        }
        destroy_bitmap(small);
        destroy_bitmap(big);
        ok = save_and_free(sheet, out + "Graphic/Fonts/Brightfen.bmp") && ok;
    }
    {
        BITMAP* b = new_sheet(88, 8);
        small_glyphs(b, 0, WHITE, 11);
        ok = save_and_free(b, out + "Graphic/Fonts/SmallFont.bmp") && ok;
    }
    {
        BITMAP* b = new_sheet(88, 24);
        small_glyphs(b, 0, RED_L, 11);    // damage
        small_glyphs(b, 1, GREEN_L, 11);  // hit points restored
        small_glyphs(b, 2, BLUE_L, 11);   // magic points restored
        ok = save_and_free(b, out + "Graphic/Fonts/RedSmallFont.bmp") && ok;
    }
    return ok;
}

// The game's red small font adds the '+' cell and a gold row for the gold a
// kill gives.
bool make_gold_font(const std::string& out) {
    BITMAP* b = new_sheet(96, 32);
    small_glyphs(b, 0, RED_L, 12);
    small_glyphs(b, 1, GREEN_L, 12);
    small_glyphs(b, 2, BLUE_L, 12);
    small_glyphs(b, 3, GOLD_L, 12);
    return save_and_free(b, out + "Graphic/Fonts/RedSmallFont.bmp");
}
