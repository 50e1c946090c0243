// The pictures of text the game shows, framed with the dialog pieces: the
// pages of the text box and the level banner.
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

// A fresh 320 x 80 page: magenta, the frame of dialog pieces, then up to 84
// glyphs of the big font. Null when the bitmap cannot be made.
BITMAP* build_text_page(const unsigned char* chars, int count);
// The banner's sheet: a framed one-line strip 320 x 32 with `text` in the
// big font, repeated as its 20 pictures so it stands still while it lives.
BITMAP* make_level_banner(const char* text);
