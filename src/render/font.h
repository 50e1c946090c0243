// The big font: one glyph of the 16 x 16 cell sheet. The small fonts' digits
// are drawn by the renderer itself, where the numbers are.
#pragma once

struct BITMAP;

void draw_glyph(int x, int y, BITMAP* target, unsigned char code);
