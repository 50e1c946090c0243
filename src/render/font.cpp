// Big-font glyphs: 16 x 16 cells, 16 to a row, cell n holds code 32 + n.
#include <allegro.h>

#include "render/font.h"

#include "base/state.h"

bool glyph_cell(unsigned char code, int& sx, int& sy) {
    // Codes below 32 and from 160 give a negative cell: its rectangle lies
    // left of or above the sheet and clipping leaves nothing to draw.
    int n = (signed char)(code - 32);
    sx = 16 * (n % 16);
    sy = 16 * (n / 16);
    return n >= 0;
}

void draw_glyph(int x, int y, BITMAP* target, unsigned char code) {
    if (!big_font_bitmap || !target) return;
    int sx, sy;
    glyph_cell(code, sx, sy);
    masked_blit(big_font_bitmap, target, sx, sy, x, y, 16, 16);
}

void draw_text(BITMAP* target, int x, int y, const char* text, int advance) {
    for (int k = 0; text && text[k]; ++k) draw_glyph(x + advance * k, y, target, (unsigned char)text[k]);
}

int text_width(const char* text, int advance) {
    int n = 0;
    while (text && text[n]) ++n;
    return n * advance;
}
