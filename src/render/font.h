// The big font: one glyph of the 16 x 16 cell sheet. The small fonts' digits
// are drawn by the renderer itself, where the numbers are.
#pragma once

struct BITMAP;

// The top-left pixel of the code's 16 x 16 cell on the sheet; false when
// the cell lies off the sheet's top-left (the game draws nothing then).
bool glyph_cell(unsigned char code, int& sx, int& sy);
void draw_glyph(int x, int y, BITMAP* target, unsigned char code);
// A line of big-font glyphs from (x, y), `advance` pixels apart.
void draw_text(BITMAP* target, int x, int y, const char* text, int advance = 10);
// The width draw_text gives `text`.
int text_width(const char* text, int advance = 10);
