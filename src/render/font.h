// The three fixed-cell glyph sheets.
#pragma once

struct BITMAP;

void draw_glyph(int x, int y, BITMAP* target, unsigned char code);
