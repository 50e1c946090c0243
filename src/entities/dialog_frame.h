// The frame of dialog pieces that text box pages and level banners draw.
#pragma once

#include <cstdint>

#include "base/sizes.h"

struct BITMAP;

constexpr int DIALOG_PIECE = 16;     // dialog pieces are 16 x 16
constexpr int DIALOG_FRAME_W = VIEW_W;

// A framed strip 320 wide: piece row rows[k] of dialog_pieces at y = 16 k,
// its middle piece repeated from x 16 to 288, then its left piece at x 0 and
// its right piece at x 304. A missing piece leaves its place untouched.
void draw_dialog_frame(BITMAP* target, const uint8_t* rows, int count);
