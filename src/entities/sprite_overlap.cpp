#include <allegro.h>

#include <cstdint>

#include "base/rect.h"
#include "entities/combat.h"

namespace {

Rect sprite_rect(const RLE_SPRITE* s, int x, int y) { return rect_at(x, y, s->w, s->h); }

// The weapon's pixel test, read straight from the run-length data without
// drawing or allocating. Allegro stores each row as codes of the sprite's pixel width: a positive
// count n followed by n pixels, a negative count -n for n transparent pixels,
// and the depth's mask colour as the row's end. get_rle_sprite never keeps a
// pixel of the mask colour inside a run, so the runs alone say what is opaque.

long mask_for_depth(int depth) {
    switch (depth) {
    case 8: return MASK_COLOR_8;
    case 15: return MASK_COLOR_15;
    case 16: return MASK_COLOR_16;
    default: return MASK_COLOR_32;
    }
}

template <class T>
struct RunCursor {
    const T* codes;
    int count;   // codes in the whole sprite
    T eol;       // end-of-row code
    int k;       // next code to read; always on a code boundary
    int x;       // world x of the next code's first pixel

    RunCursor(const RLE_SPRITE* s)
        : codes(reinterpret_cast<const T*>(s->dat)), count(s->size / (int)sizeof(T)),
          eol((T)mask_for_depth(s->color_depth)), k(0), x(0) {}

    // Next opaque run of the current row as [s, e); false at the row's end.
    bool next(int& s, int& e) {
        while (k < count) {
            T c = codes[k];
            if (c == eol) return false;
            ++k;
            if (c > 0) {
                s = x;
                x += c;
                e = x;
                k += c;
                return true;
            }
            x -= c;
        }
        return false;
    }

    // The next opaque run clipped to [lo, hi); false when none is left there.
    bool next_in(int lo, int hi, int& s, int& e) {
        while (next(s, e)) {
            if (e <= lo) continue;
            if (s >= hi) return false;
            if (s < lo) s = lo;
            if (e > hi) e = hi;
            return true;
        }
        return false;
    }

    // Moves past the rest of the current row and its end code.
    void finish_row() {
        while (k < count && codes[k] != eol) {
            T c = codes[k++];
            if (c > 0) k += c;
        }
        ++k;
    }
};

template <class TA, class TB>
bool rows_meet(RunCursor<TA>& a, RunCursor<TB>& b, int lo, int hi) {
    int as, ae, bs, be;
    if (!a.next_in(lo, hi, as, ae) || !b.next_in(lo, hi, bs, be)) return false;
    for (;;) {
        if ((as > bs ? as : bs) < (ae < be ? ae : be)) return true;
        // Drop the run that ends first; the other may still meet a later one.
        if (ae <= be) {
            if (!a.next_in(lo, hi, as, ae)) return false;
        } else {
            if (!b.next_in(lo, hi, bs, be)) return false;
        }
    }
}

template <class TA, class TB>
bool runs_meet(const RLE_SPRITE* a, int ax, int ay, const RLE_SPRITE* b, int bx, int by,
               const Rect& area) {
    RunCursor<TA> ca(a);
    RunCursor<TB> cb(b);
    for (int r = ay; r < area.top; ++r) ca.finish_row();
    for (int r = by; r < area.top; ++r) cb.finish_row();
    for (int y = area.top; y < area.bottom; ++y) {
        ca.x = ax;
        cb.x = bx;
        if (rows_meet(ca, cb, area.left, area.right)) return true;
        ca.finish_row();
        cb.finish_row();
    }
    return false;
}

template <class TA>
bool runs_meet_b(const RLE_SPRITE* a, int ax, int ay, const RLE_SPRITE* b, int bx, int by,
                 const Rect& area) {
    switch (b->color_depth) {
    case 8: return runs_meet<TA, int8_t>(a, ax, ay, b, bx, by, area);
    case 15:
    case 16: return runs_meet<TA, int16_t>(a, ax, ay, b, bx, by, area);
    case 24:
    case 32: return runs_meet<TA, int32_t>(a, ax, ay, b, bx, by, area);
    default: return false;
    }
}

}  // namespace

bool sprite_overlap(const RLE_SPRITE* a, int ax, int ay, const RLE_SPRITE* b, int bx, int by,
                    int x0, int x1, int y0, int y1) {
    if (!a || !b) return false;
    const Rect zone = offset(Rect{x0, y0, x1, y1}, ax, ay);
    // Pixels of a outside its own rectangle are transparent: clip to it too.
    const Rect area = intersect(intersect(zone, sprite_rect(b, bx, by)), sprite_rect(a, ax, ay));
    if (area.empty()) return false;
    switch (a->color_depth) {
    case 8: return runs_meet_b<int8_t>(a, ax, ay, b, bx, by, area);
    case 15:
    case 16: return runs_meet_b<int16_t>(a, ax, ay, b, bx, by, area);
    case 24:
    case 32: return runs_meet_b<int32_t>(a, ax, ay, b, bx, by, area);
    default: return false;
    }
}
