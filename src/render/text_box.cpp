/*
 * Composes dialog-framed pictures from shared sprite pieces and big-font glyphs. Both builders
 * fill a new bitmap with the mask colour, lay the frame, then the text, which must come last or
 * the frame would cover it. The caller owns the returned bitmap.
 */
#include <allegro.h>

#include "render/text_box.h"

#include <cstdint>

#include "base/sizes.h"
#include "base/state.h"
#include "entities/talk.h"
#include "render/font.h"
#include "world/sprites.h"

namespace {

constexpr int PIECE_COLUMNS = 3;
constexpr int PIECE_ROWS = 5;
constexpr int FILL_FIRST_X = DIALOG_PIECE;
constexpr int FILL_LAST_X = DIALOG_FRAME_W - 2 * DIALOG_PIECE;
constexpr int RIGHT_X = DIALOG_FRAME_W - DIALOG_PIECE;

constexpr uint8_t PAGE_ROWS[] = {0, 1, 2, 3, 4};   // every piece row, top to bottom
constexpr uint8_t STRIP_ROWS[] = {0, 4};           // the frame's top and bottom edges
constexpr int STRIP_H = 32;
constexpr int BANNER_PICTURES = 20;

// The table holds three pieces to a row, so row 4, column 2 is entry 14; callers keep row below
// PIECE_ROWS.
void draw_piece(BITMAP* target, int row, int col, int x, int y) {
    RLE_SPRITE* s = dialog_pieces[row * PIECE_COLUMNS + col];
    if (s) draw_rle_sprite(target, s, x, y);
}

}  // namespace

void draw_dialog_frame(BITMAP* target, const uint8_t* rows, int count) {
    for (int k = 0; k < count; ++k) {
        int r = rows[k];
        // A skipped row still takes up its 16 pixels, since y follows k.
        if (r >= PIECE_ROWS) continue;
        int y = DIALOG_PIECE * k;
        for (int x = FILL_FIRST_X; x <= FILL_LAST_X; x += DIALOG_PIECE) draw_piece(target, r, 1, x, y);
        draw_piece(target, r, 0, 0, y);
        draw_piece(target, r, 2, RIGHT_X, y);
    }
}

BITMAP* build_text_page(const unsigned char* chars, int count) {
    BITMAP* page = create_bitmap(TEXT_BOX_W, TEXT_BOX_H);
    if (!page) return nullptr;
    // A new bitmap's pixels are undefined; the mask colour lets masked blits leave uncovered
    // places see-through.
    clear_to_color(page, bitmap_mask_color(page));
    draw_dialog_frame(page, PAGE_ROWS, 5);
    if (count > TEXT_PAGE_CHARS) count = TEXT_PAGE_CHARS;
    for (int n = 0; chars && n < count; ++n)
        draw_glyph(text_glyph_x(n), text_glyph_y(n), page, chars[n]);
    return page;
}

BITMAP* make_level_banner(const char* text) {
    BITMAP* b = create_bitmap(DIALOG_FRAME_W, STRIP_H * BANNER_PICTURES);
    if (!b) return nullptr;
    clear_to_color(b, makecol(255, 0, 255));
    draw_dialog_frame(b, STRIP_ROWS, 2);
    if (text) draw_text(b, 16, 8, text);
    // Starting at 1 keeps source and destination from overlapping.
    for (int p = 1; p < BANNER_PICTURES; ++p)
        blit(b, b, 0, 0, 0, STRIP_H * p, DIALOG_FRAME_W, STRIP_H);
    return b;
}
