/*
 * Doubles a picture with one of two edge-aware filters, one pixel at a time on raw pixel values.
 * reference_scale collects a 4 x 4 neighbourhood for each source pixel, with that pixel at
 * n[1][1], and ref_sai or ref_eagle turns it into a 2 x 2 block. Both compare colours for exact
 * equality and blend through shared masks, which must fit the source's pixel format.
 */
#include <allegro.h>

#include "support/scale_reference.h"

#include <cstring>

#include "output/output.h"

const char* kind_name(Kind k) { return k == Kind::Sai ? "2xsai" : "eagle"; }

int bytes_per_pixel(BITMAP* b) { return (bitmap_color_depth(b) + 7) / 8; }

// Raw pixel access, any bit pattern (getpixel would hide nothing, but
// putpixel would not store 15-bit values with the top bit set).
uint32_t get_raw(BITMAP* b, int x, int y) {
    const uint8_t* p = b->line[y] + x * bytes_per_pixel(b);
    switch (bytes_per_pixel(b)) {
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 3: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

uint32_t ref_mix2(uint32_t a, uint32_t b) {
    // Halves each value without its low bits, so none slides into the channel below, then adds
    // back the low bit both share. This needs colour_mask to leave out each channel's lowest bit
    // and low_pixel_mask to hold just those. Channels 7 and 5 give 3 + 2 + 1 = 6; 7 and 4 give 5,
    // rounded down.
    return ((a & colour_mask) >> 1) + ((b & colour_mask) >> 1) + (a & b & low_pixel_mask);
}

uint32_t ref_mix4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t q = q_colour_mask, ql = q_low_pixel_mask;
    // The two low bits of each channel are summed apart, so their carries count. Channels 7, 7, 7
    // and 4 give 4 + (9 >> 2) = 6; the last mask drops bits shifted in from the channel above.
    return ((a & q) >> 2) + ((b & q) >> 2) + ((c & q) >> 2) + ((d & q) >> 2) +
           ((((a & ql) + (b & ql) + (c & ql) + (d & ql)) >> 2) & ql);
}

int ref_vote(uint32_t p, uint32_t q, uint32_t s, uint32_t t) {
    // Gives 1 when q equals both s and t and p does not, -1 the other way round, and 0 when
    // neither or both do.
    return ((p != s || p != t) ? 1 : 0) - ((q != s || q != t) ? 1 : 0);
}

namespace {

// Where both diagonals of the centre square are one colour each: above 0
// when the neighbours around it side with B2's colour, below 0 with B1's.
int ref_votes(const uint32_t n[4][4]) {
    const uint32_t A1 = n[0][1], A2 = n[0][2];
    const uint32_t B0 = n[1][0], B1 = n[1][1], B2 = n[1][2], B3 = n[1][3];
    const uint32_t C0 = n[2][0], C3 = n[2][3];
    const uint32_t D1 = n[3][1], D2 = n[3][2];
    return ref_vote(B2, B1, C0, D1) + ref_vote(B2, B1, B0, A1) + ref_vote(B2, B1, D2, C3) +
           ref_vote(B2, B1, A2, B3);
}

}  // namespace

Out4 ref_sai(const uint32_t n[4][4]) {
    const uint32_t A0 = n[0][0], A1 = n[0][1], A2 = n[0][2], A3 = n[0][3];
    const uint32_t B0 = n[1][0], B1 = n[1][1], B2 = n[1][2];
    const uint32_t C0 = n[2][0], C1 = n[2][1], C2 = n[2][2];
    const uint32_t D0 = n[3][0], D1 = n[3][1], D2 = n[3][2], D3 = n[3][3];
    Out4 o{};
    if (C1 == B2 && B1 != C2) {
        o.tr = C1;
        o.br = C1;
    } else if (B1 == C2 && C1 != B2) {
        o.tr = B1;
        o.br = B1;
    } else if (B1 == C2 && C1 == B2) {
        // A flat square lands here as well: its votes cancel to 0 and mixing B1 with itself gives
        // B1 back.
        const int r = ref_votes(n);
        uint32_t v;
        if (r > 0)
            v = B2;
        else if (r < 0)
            v = B1;
        else
            v = ref_mix2(B1, B2);
        o.tr = v;
        o.br = v;
    } else {
        // Neither diagonal matches: the mix leans three to one towards a colour whose edge
        // continues past the square, else it is even.
        if (B2 == C2 && C2 == D1 && C1 != D2 && C2 != D0)
            o.br = ref_mix4(C2, C2, C2, C1);
        else if (B1 == C1 && C1 == D2 && D1 != C2 && C1 != D3)
            o.br = ref_mix4(C1, C1, C1, C2);
        else
            o.br = ref_mix2(C1, C2);
        if (B2 == C2 && B2 == A1 && B1 != A2 && B2 != A0)
            o.tr = ref_mix4(B2, B2, B2, B1);
        else if (B1 == C1 && B1 == A2 && A1 != B2 && B1 != A3)
            o.tr = ref_mix4(B2, B1, B1, B1);
        else
            o.tr = ref_mix2(B1, B2);
    }
    // The left column is B1 above and C1, the pixel below it, unless one of these edge patterns
    // calls for an even mix of the two.
    if (B1 == C2 && C1 != B2 && B0 == B1 && B1 != D2)
        o.bl = ref_mix2(C1, B1);
    else if (B1 == C0 && B2 == B1 && B0 != C1 && B1 != D0)
        o.bl = ref_mix2(C1, B1);
    else
        o.bl = C1;
    if (C1 == B2 && B1 != C2 && C0 == C1 && C1 != A2)
        o.tl = ref_mix2(C1, B1);
    else if (B0 == C1 && C2 == C1 && C0 != B1 && C1 != A0)
        o.tl = ref_mix2(C1, B1);
    else
        o.tl = B1;
    return o;
}

Out4 ref_eagle(const uint32_t n[4][4]) {
    const uint32_t A1 = n[0][1], A2 = n[0][2];
    const uint32_t B0 = n[1][0], B1 = n[1][1], B2 = n[1][2], B3 = n[1][3];
    const uint32_t C0 = n[2][0], C1 = n[2][1], C2 = n[2][2], C3 = n[2][3];
    const uint32_t D1 = n[3][1], D2 = n[3][2];
    Out4 o{};
    if (C1 == B2 && B1 != C2) {
        o.tr = C1;
        o.bl = C1;
        if (C0 == C1 || B2 == A2)
            o.tl = ref_mix2(C1, ref_mix2(C1, B1));
        else
            o.tl = ref_mix2(B1, B2);
        if (B2 == B3 || C1 == D1)
            o.br = ref_mix2(C1, ref_mix2(C1, C2));
        else
            o.br = ref_mix2(C1, C2);
    } else if (B1 == C2 && C1 != B2) {
        o.tl = B1;
        o.br = B1;
        if (A1 == B1 || B3 == C3)
            o.tr = ref_mix2(B1, ref_mix2(B1, B2));
        else
            o.tr = ref_mix2(B1, A2);
        if (C2 == D2 || B0 == B1)
            o.bl = ref_mix2(B1, ref_mix2(B1, B0));
        else
            o.bl = ref_mix2(C1, C2);
    } else if (B1 == C2 && C1 == B2) {
        const int r = ref_votes(n);
        if (r > 0) {
            // The diagonal the vote picks keeps its colour and the other two corners are mixed; on
            // a tie each corner keeps its own.
            o.tl = o.br = ref_mix2(B1, B2);
            o.tr = o.bl = C1;
        } else if (r < 0) {
            o.tl = o.br = B1;
            o.tr = o.bl = ref_mix2(B1, B2);
        } else {
            o.tl = o.br = B1;
            o.tr = o.bl = C1;
        }
    } else {
        // Each corner is three quarters its own pixel of the centre square and an eighth each of
        // the two beside it.
        o.tl = ref_mix4(B1, B1, B1, ref_mix2(C1, B2));
        o.br = ref_mix4(C2, C2, C2, ref_mix2(C1, B2));
        o.tr = ref_mix4(B2, B2, B2, ref_mix2(B1, C2));
        o.bl = ref_mix4(C1, C1, C1, ref_mix2(B1, C2));
    }
    return o;
}

void reference_scale(Kind k, BITMAP* src, int sx, int sy, int w, int h,
                     std::vector<uint32_t>& out) {
    auto p = [&](int c, int r) {
        // Coordinates clamp to the w x h area before sx and sy are added, so edge pixels repeat
        // and nothing outside the area is read, even where src goes on.
        c = c < 0 ? 0 : (c > w - 1 ? w - 1 : c);
        r = r < 0 ? 0 : (r > h - 1 ? h - 1 : r);
        return get_raw(src, sx + c, sy + r);
    };
    out.resize(size_t(4) * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t n[4][4];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) n[r][c] = p(x - 1 + c, y - 1 + r);
            const Out4 o = k == Kind::Sai ? ref_sai(n) : ref_eagle(n);
            // Rows of out are 2w values long: with w = 4, source pixel (1, 2) fills 34 and 35,
            // then 42 and 43 in the row below.
            out[size_t(2 * y) * 2 * w + 2 * x] = o.tl;
            out[size_t(2 * y) * 2 * w + 2 * x + 1] = o.tr;
            out[size_t(2 * y + 1) * 2 * w + 2 * x] = o.bl;
            out[size_t(2 * y + 1) * 2 * w + 2 * x + 1] = o.br;
        }
}

std::vector<uint32_t> reference_scale(Kind k, BITMAP* src, int sx, int sy, int w, int h) {
    std::vector<uint32_t> out;
    reference_scale(k, src, sx, sy, w, h, out);
    return out;
}

