#include <allegro.h>

#include "support/overlap_reference.h"

#include "base/rect.h"

namespace {

// The sprite as a bitmap of its own size and depth, magenta where it is
// transparent.
BITMAP* sprite_picture(const RLE_SPRITE* s) {
    BITMAP* bmp = create_bitmap_ex(s->color_depth, s->w, s->h);
    if (!bmp) return nullptr;
    // The mask colour is magenta at every depth a display opens with, and
    // unlike makecol it stays the transparent index at depth 8 too.
    clear_to_color(bmp, bitmap_mask_color(bmp));
    draw_rle_sprite(bmp, s, 0, 0);
    return bmp;
}

// The part of a sprite placed at (x, y) that lies under `area`.
BITMAP* cut_under(const RLE_SPRITE* s, int x, int y, const Rect& area) {
    BITMAP* whole = sprite_picture(s);
    if (!whole) return nullptr;
    BITMAP* part = create_bitmap_ex(s->color_depth, area.width(), area.height());
    if (part) {
        clear_to_color(part, bitmap_mask_color(part));
        // Source positions outside the sprite are clipped away by the blit and
        // stay transparent.
        masked_blit(whole, part, area.left - x, area.top - y, 0, 0, area.width(), area.height());
    }
    destroy_bitmap(whole);
    return part;
}

bool opaque(BITMAP* bmp, int x, int y) {
    return (unsigned)(getpixel(bmp, x, y) & 0xFFFFFF) != (unsigned)bitmap_mask_color(bmp);
}

}  // namespace

bool sprite_overlap_by_pictures(const RLE_SPRITE* a, int ax, int ay, const RLE_SPRITE* b,
                                int bx, int by, int x0, int x1, int y0, int y1) {
    if (!a || !b) return false;
    const Rect zone = offset(Rect{x0, y0, x1, y1}, ax, ay);
    const Rect area = intersect(zone, rect_at(bx, by, b->w, b->h));
    if (area.empty()) return false;
    BITMAP* pa = cut_under(a, ax, ay, area);
    BITMAP* pb = cut_under(b, bx, by, area);
    bool hit = false;
    if (pa && pb) {
        for (int y = 0; y < area.height() && !hit; ++y)
            for (int x = 0; x < area.width(); ++x)
                if (opaque(pa, x, y) && opaque(pb, x, y)) {
                    hit = true;
                    break;
                }
    }
    if (pa) destroy_bitmap(pa);
    if (pb) destroy_bitmap(pb);
    return hit;
}
