/*
 * Builds a framed strip from small run-length sprites, one row of pieces for each entry in the
 * caller's list, passing over null pieces.
 */
#include <allegro.h>

#include "entities/dialog_frame.h"

#include "base/state.h"
#include "world/sprites.h"

namespace {

constexpr int PIECE_COLUMNS = 3;
constexpr int PIECE_ROWS = 5;
constexpr int FILL_FIRST_X = DIALOG_PIECE;
constexpr int FILL_LAST_X = DIALOG_FRAME_W - 2 * DIALOG_PIECE;
constexpr int RIGHT_X = DIALOG_FRAME_W - DIALOG_PIECE;

void draw_piece(BITMAP* target, int row, int col, int x, int y) {
    RLE_SPRITE* s = dialog_pieces[row * PIECE_COLUMNS + col];
    if (s) draw_rle_sprite(target, s, x, y);
}

}  // namespace

void draw_dialog_frame(BITMAP* target, const uint8_t* rows, int count) {
    for (int k = 0; k < count; ++k) {
        int r = rows[k];
        // A row number out of range leaves a gap, since y follows k: rows 0, 9, 4 draw at y 0 and
        // 32 only.
        if (r >= PIECE_ROWS) continue;
        int y = DIALOG_PIECE * k;
        for (int x = FILL_FIRST_X; x <= FILL_LAST_X; x += DIALOG_PIECE) draw_piece(target, r, 1, x, y);
        draw_piece(target, r, 0, 0, y);
        draw_piece(target, r, 2, RIGHT_X, y);
    }
}
