// The level banner: a framed one-line strip repeated as the 20 pictures of
// a floating-text sheet, so it stands still while it lives.
#include <allegro.h>

#include "entities/floating.h"

#include "render/font.h"
#include "world/sprites.h"

namespace {

constexpr int BANNER_W = 320;
constexpr int STRIP_H = 32;
constexpr int BANNER_PICTURES = 20;

void draw_piece(BITMAP* b, int row, int col, int x, int y) {
    RLE_SPRITE* s = dialog_pieces[row * 3 + col];
    if (s) draw_rle_sprite(b, s, x, y);
}

}  // namespace

BITMAP* make_level_banner(const char* text) {
    BITMAP* b = create_bitmap(BANNER_W, STRIP_H * BANNER_PICTURES);
    if (!b) return nullptr;
    clear_to_color(b, makecol(255, 0, 255));
    for (int x = 16; x <= 288; x += 16) {
        draw_piece(b, 0, 1, x, 0);      // top edge
        draw_piece(b, 4, 1, x, 16);     // bottom edge
    }
    draw_piece(b, 0, 0, 0, 0);
    draw_piece(b, 4, 0, 0, 16);
    draw_piece(b, 0, 2, 304, 0);
    draw_piece(b, 4, 2, 304, 16);
    for (int k = 0; text && text[k]; ++k)
        draw_glyph(16 + 10 * k, 8, b, (unsigned char)text[k]);
    for (int p = 1; p < BANNER_PICTURES; ++p)
        blit(b, b, 0, 0, 0, STRIP_H * p, BANNER_W, STRIP_H);
    return b;
}
