// The pictures of text the game shows, framed with the dialog pieces: the
// pages of the text box and the level banner.
#pragma once

struct BITMAP;

// A fresh 320 x 80 page: magenta, the frame of dialog pieces, then up to 84
// glyphs of the big font. Null when the bitmap cannot be made.
BITMAP* build_text_page(const unsigned char* chars, int count);
// The banner's sheet: a framed one-line strip 320 x 32 with `text` in the
// big font, repeated as its 20 pictures so it stands still while it lives.
BITMAP* make_level_banner(const char* text);
