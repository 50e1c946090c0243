// Super 2xSaI: every source pixel becomes a 2 x 2 block chosen or blended
// from its 4 x 4 neighbourhood. Also home of the entry point and row walker
// that Super Eagle shares.
#include <allegro.h>

#include <cstring>
#include <vector>

#include "output/output.h"
#include "output/scale_common.h"
#include "output/scalers.h"

#if defined(SCALE_VECTORS)
// The vector helpers are all forced inline into their row functions: no
// 32-byte vector crosses a call, whatever the warning about its ABI says.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// --- shared entry point ------------------------------------------------------

void scale_region(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h,
                  KernelFn kernel) {
    if (!src || !dst) return;
    const int depth = bitmap_color_depth(src);
    if (depth != scaler_depth || depth != bitmap_color_depth(dst)) return;

    // 64-bit arithmetic: absurd sizes are clipped, never overflowed.
    long long x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
    if (x0 >= src->cr || y0 >= src->cb || x1 >= dst->cr || y1 >= dst->cb) return;
    if (x0 + cw < src->cl || y0 + ch < src->ct || x1 + 2 * cw < dst->cl ||
        y1 + 2 * ch < dst->ct)
        return;

    // Source clip: a region cut on the left or top moves its output along.
    if (x0 < src->cl) {
        const long long k = src->cl - x0;
        cw -= k;
        x1 += 2 * k;
        x0 = src->cl;
    }
    if (y0 < src->ct) {
        const long long k = src->ct - y0;
        ch -= k;
        y1 += 2 * k;
        y0 = src->ct;
    }
    if (x0 + cw > src->cr) cw = src->cr - x0;
    if (y0 + ch > src->cb) ch = src->cb - y0;

    // Destination clip, in whole source pixels (truncated toward zero).
    if (x1 < dst->cl) {
        const long long e = (x1 - dst->cl) / 2;
        cw += e;
        x0 -= e;
        x1 = dst->cl;
    }
    if (y1 < dst->ct) {
        const long long e = (y1 - dst->ct) / 2;
        ch += e;
        y0 -= e;
        y1 = dst->ct;
    }
    if (x1 + 2 * cw > dst->cr) cw = (dst->cr - x1) / 2;
    if (y1 + 2 * ch > dst->cb) ch = (dst->cb - y1) / 2;
    if (cw <= 0 || ch <= 0) return;

    sx = int(x0);
    sy = int(y0);
    dx = int(x1);
    dy = int(y1);
    w = int(cw);
    h = int(ch);

    if (w < 4 || h < 4) {
        // Too small for a 4 x 4 neighbourhood: plain doubling.
        stretch_blit(src, dst, sx, sy, w, h, dx, dy, 2 * w, 2 * h);
        return;
    }

    const int bpp = (depth + 7) / 8;
    BITMAP* target = dst;
    if (dx != 0 || dy != 0) {
        target = create_sub_bitmap(dst, dx, dy, 2 * w, 2 * h);
        if (!target) return;
    }
    const uint8_t* start = src->line[sy] + long(sx) * bpp;
    const long pitch = long(src->line[1] - src->line[0]);
    kernel(start, pitch, target, unsigned(w), unsigned(h));
    if (target != dst) destroy_bitmap(target);
}

bool scale_band(BITMAP* src, BITMAP* dst, int w, int h, int first, int end, BandFn band) {
    if (!src || !dst) return false;
    const int depth = bitmap_color_depth(src);
    if (depth != scaler_depth || depth != bitmap_color_depth(dst)) return false;
    if (w < 4 || h < 4 || w > src->w || h > src->h || 2 * w > dst->w || 2 * h > dst->h) return false;
    // Whatever the clipping rectangles cut, the whole scale would cut too:
    // the band is its rows only when nothing is cut.
    if (src->cl > 0 || src->ct > 0 || src->cr < w || src->cb < h) return false;
    if (dst->cl > 0 || dst->ct > 0 || dst->cr < 2 * w || dst->cb < 2 * h) return false;
    first = first < 0 ? 0 : first;
    end = end > h ? h : end;
    if (first >= end) return true;
    const long pitch = long(src->line[1] - src->line[0]);
    band(src->line[0], pitch, dst, unsigned(w), unsigned(h), unsigned(first), unsigned(end));
    return true;
}

// --- shared row walker -------------------------------------------------------

namespace {

ScalePath detect_scale_path() {
#if defined(SCALE_WIDE)
    __builtin_cpu_init();  // may run before the library's own constructors
    if (__builtin_cpu_supports("avx2")) return ScalePath::Wide;
#endif
#if defined(SCALE_VECTORS)
    return ScalePath::Narrow;
#else
    return ScalePath::Scalar;
#endif
}

}  // namespace

ScalePath scale_path = detect_scale_path();

namespace {

inline int clamp_row(int r, int h) { return r < 0 ? 0 : (r >= h ? h - 1 : r); }

// Depths 15, 16 and 32: source lines are read in place.
template <class T>
void walk_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, int w, int h, int first,
               int end, void (*row)(const RowPair<T>&, const ScaleMasks&), const ScaleMasks& m) {
    const bool buffered = is_video_bitmap(dst) || is_planar_bitmap(dst);
    std::vector<T> buffer(buffered ? size_t(4) * size_t(w) : 0);
    const size_t row_bytes = size_t(2) * size_t(w) * sizeof(T);
    auto line = [&](int r) {
        return reinterpret_cast<const T*>(src_start + long(clamp_row(r, h)) * src_pitch);
    };
    for (int y = first; y < end; ++y) {
        RowPair<T> rp;
        rp.a = line(y - 1);
        rp.b = line(y);
        rp.c = line(y + 1);
        rp.d = line(y + 2);
        rp.w = w;
        if (buffered) {
            rp.top = buffer.data();
            rp.bottom = buffer.data() + 2 * w;
        } else {
            rp.top = reinterpret_cast<T*>(dst->line[2 * y]);
            rp.bottom = reinterpret_cast<T*>(dst->line[2 * y + 1]);
        }
        row(rp, m);
        if (buffered) {
            std::memcpy(reinterpret_cast<void*>(bmp_write_line(dst, 2 * y)), rp.top, row_bytes);
            std::memcpy(reinterpret_cast<void*>(bmp_write_line(dst, 2 * y + 1)), rp.bottom,
                        row_bytes);
        }
    }
}

inline uint32_t read24(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

inline void write24_row(uint8_t* out, const uint32_t* px, int n) {
    for (int i = 0; i < n; ++i, out += 3) {
        out[0] = uint8_t(px[i]);
        out[1] = uint8_t(px[i] >> 8);
        out[2] = uint8_t(px[i] >> 16);
    }
}

// Depth 24: each region row is widened once into a 32-bit line (four lines
// in a ring, indexed by row number mod 4, which the window of four rows
// never collides in), the 32-bit row function runs on them, and its output
// is narrowed back to 3-byte pixels.
void walk_rows24(const uint8_t* src_start, long src_pitch, BITMAP* dst, int w, int h, int first,
                 int end, RowFn32 row, const ScaleMasks& m) {
    const bool buffered = is_video_bitmap(dst) || is_planar_bitmap(dst);
    std::vector<uint32_t> lines(size_t(4) * size_t(w));
    std::vector<uint32_t> out(size_t(4) * size_t(w));
    int tag[4] = {-1, -1, -1, -1};
    auto line = [&](int r) -> const uint32_t* {
        r = clamp_row(r, h);
        uint32_t* l = lines.data() + size_t(r & 3) * size_t(w);
        if (tag[r & 3] != r) {
            const uint8_t* p = src_start + long(r) * src_pitch;
            for (int x = 0; x < w; ++x, p += 3) l[x] = read24(p);
            tag[r & 3] = r;
        }
        return l;
    };
    for (int y = first; y < end; ++y) {
        RowPair<uint32_t> rp;
        rp.a = line(y - 1);
        rp.b = line(y);
        rp.c = line(y + 1);
        rp.d = line(y + 2);
        rp.w = w;
        rp.top = out.data();
        rp.bottom = out.data() + 2 * w;
        row(rp, m);
        uint8_t* top = buffered ? reinterpret_cast<uint8_t*>(bmp_write_line(dst, 2 * y))
                                : dst->line[2 * y];
        write24_row(top, rp.top, 2 * w);
        uint8_t* bottom = buffered ? reinterpret_cast<uint8_t*>(bmp_write_line(dst, 2 * y + 1))
                                   : dst->line[2 * y + 1];
        write24_row(bottom, rp.bottom, 2 * w);
    }
}

}  // namespace

void scale_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w, unsigned h,
                RowFn16 row16, RowFn32 row32, unsigned first, unsigned end) {
    if (!src_start || !dst || w < 4 || h < 4) return;
    // Never write outside the destination, whatever the caller passed.
    if (w > unsigned(dst->w) / 2 || h > unsigned(dst->h) / 2) return;
    if (end > h) end = h;
    if (first >= end) return;
    const ScaleMasks m = current_scale_masks();
    const int iw = int(w), ih = int(h), f = int(first), e = int(end);
    switch ((bitmap_color_depth(dst) + 7) / 8) {
    case 2: walk_rows<uint16_t>(src_start, src_pitch, dst, iw, ih, f, e, row16, m); break;
    case 3: walk_rows24(src_start, src_pitch, dst, iw, ih, f, e, row32, m); break;
    case 4: walk_rows<uint32_t>(src_start, src_pitch, dst, iw, ih, f, e, row32, m); break;
    default: return;
    }
    bmp_unwrite_line(dst);
}

// --- Super 2xSaI rules -------------------------------------------------------

namespace {

struct Sai {
    static Block block(const Hood& n, const ScaleMasks& m) {
        Block o;
        if (n.c1 == n.b2 && n.b1 != n.c2) {
            o.tr = o.br = n.c1;
        } else if (n.b1 == n.c2 && n.c1 != n.b2) {
            o.tr = o.br = n.b1;
        } else if (n.b1 == n.c2 && n.c1 == n.b2) {
            const int r = vote(n.b2, n.b1, n.c0, n.d1) + vote(n.b2, n.b1, n.b0, n.a1) +
                          vote(n.b2, n.b1, n.d2, n.c3) + vote(n.b2, n.b1, n.a2, n.b3);
            o.tr = o.br = r > 0 ? n.b2 : r < 0 ? n.b1 : mix2(m, n.b1, n.b2);
        } else {
            if (n.b2 == n.c2 && n.c2 == n.d1 && n.c1 != n.d2 && n.c2 != n.d0)
                o.br = mix4(m, n.c2, n.c2, n.c2, n.c1);
            else if (n.b1 == n.c1 && n.c1 == n.d2 && n.d1 != n.c2 && n.c1 != n.d3)
                o.br = mix4(m, n.c1, n.c1, n.c1, n.c2);
            else
                o.br = mix2(m, n.c1, n.c2);
            if (n.b2 == n.c2 && n.b2 == n.a1 && n.b1 != n.a2 && n.b2 != n.a0)
                o.tr = mix4(m, n.b2, n.b2, n.b2, n.b1);
            else if (n.b1 == n.c1 && n.b1 == n.a2 && n.a1 != n.b2 && n.b1 != n.a3)
                o.tr = mix4(m, n.b2, n.b1, n.b1, n.b1);
            else
                o.tr = mix2(m, n.b1, n.b2);
        }
        if ((n.b1 == n.c2 && n.c1 != n.b2 && n.b0 == n.b1 && n.b1 != n.d2) ||
            (n.b1 == n.c0 && n.b2 == n.b1 && n.b0 != n.c1 && n.b1 != n.d0))
            o.bl = mix2(m, n.c1, n.b1);
        else
            o.bl = n.c1;
        if ((n.c1 == n.b2 && n.b1 != n.c2 && n.c0 == n.c1 && n.c1 != n.a2) ||
            (n.b0 == n.c1 && n.c2 == n.c1 && n.c0 != n.b1 && n.c1 != n.a0))
            o.tl = mix2(m, n.c1, n.b1);
        else
            o.tl = n.b1;
        return o;
    }

#if defined(SCALE_VECTORS)
    // N blocks at once, every rule evaluated for every lane and chosen by
    // masks: no branches on pixel values except the flat-run shortcut.
    template <class L>
    static SCALE_INLINE void simd(const typename L::T* a, const typename L::T* b,
                                  const typename L::T* c, const typename L::T* d,
                                  typename L::T* top, typename L::T* bottom,
                                  const VecMasks<L>& m) {
        using V = typename L::V;
        const V B1 = L::load(b), B2 = L::load(b + 1);
        const V C1 = L::load(c), C2 = L::load(c + 1);

        // A flat 2 x 2 block falls into rule 3 with no votes, and every
        // rule then gives B1 or mix2(B1, B1), which is B1 when the masks
        // keep all of its bits.
        const V e_b1b2 = L::eq(B1, B2);
        const V flat = e_b1b2 & L::eq(B1, C1) & L::eq(B1, C2) & L::eq(B1 & m.keep, B1);
        if (L::all(flat)) {
            L::store_pairs(top, B1, B1);
            L::store_pairs(bottom, B1, B1);
            return;
        }

        const V A0 = L::load(a - 1), A1 = L::load(a), A2 = L::load(a + 1), A3 = L::load(a + 2);
        const V B0 = L::load(b - 1), B3 = L::load(b + 2);
        const V C0 = L::load(c - 1), C3 = L::load(c + 2);
        const V D0 = L::load(d - 1), D1 = L::load(d), D2 = L::load(d + 1), D3 = L::load(d + 2);

        const V e_c1b2 = L::eq(C1, B2), e_b1c2 = L::eq(B1, C2);
        const V case1 = e_c1b2 & ~e_b1c2;
        const V case2 = e_b1c2 & ~e_c1b2;
        const V case3 = e_b1c2 & e_c1b2;

        // Rule 3 votes only where the 2 x 2 block is a checkerboard; where
        // B1 = B2 every vote is 0.
        const V m_b1b2 = v_mix2(m, B1, B2);
        V rule3 = m_b1b2;
        if (L::any(case3 & ~e_b1b2)) {
            const auto votes = v_vote<L>(B2, B1, C0, D1) + v_vote<L>(B2, B1, B0, A1) +
                               v_vote<L>(B2, B1, D2, C3) + v_vote<L>(B2, B1, A2, B3);
            rule3 = L::select(v_positive<L>(votes), B2,
                              L::select(v_negative<L>(votes), B1, m_b1b2));
        }

        const V e_b2c2 = L::eq(B2, C2), e_b1c1 = L::eq(B1, C1);
        const V br_a = e_b2c2 & L::eq(C2, D1) & ~(L::eq(C1, D2) | L::eq(C2, D0));
        const V br_b = e_b1c1 & L::eq(C1, D2) & ~(L::eq(D1, C2) | L::eq(C1, D3));
        const V br4 = L::select(br_a, v_mix31(m, C2, C1),
                                L::select(br_b, v_mix31(m, C1, C2), v_mix2(m, C1, C2)));
        const V tr_a = e_b2c2 & L::eq(B2, A1) & ~(L::eq(B1, A2) | L::eq(B2, A0));
        const V tr_b = e_b1c1 & L::eq(B1, A2) & ~(L::eq(A1, B2) | L::eq(B1, A3));
        const V tr4 =
            L::select(tr_a, v_mix31(m, B2, B1), L::select(tr_b, v_mix31(m, B1, B2), m_b1b2));

        const V TR = L::select(case1, C1, L::select(case2, B1, L::select(case3, rule3, tr4)));
        const V BR = L::select(case1, C1, L::select(case2, B1, L::select(case3, rule3, br4)));

        const V m_c1b1 = v_mix2(m, C1, B1);
        const V bl = (case2 & L::eq(B0, B1) & ~L::eq(B1, D2)) |
                     (L::eq(B1, C0) & e_b1b2 & ~(L::eq(B0, C1) | L::eq(B1, D0)));
        const V tl = (case1 & L::eq(C0, C1) & ~L::eq(C1, A2)) |
                     (L::eq(B0, C1) & L::eq(C2, C1) & ~(L::eq(C0, B1) | L::eq(C1, A0)));
        const V BL = L::select(bl, m_c1b1, C1);
        const V TL = L::select(tl, m_c1b1, B1);

        L::store_pairs(top, TL, TR);
        L::store_pairs(bottom, BL, BR);
    }
#endif
};

}  // namespace

void super_2xsai_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w,
                      unsigned h) {
    ScaleRowSet<Sai>::run(src_start, src_pitch, dst, w, h);
}

void super_2xsai(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h) {
    scale_region(src, dst, sx, sy, dx, dy, w, h, super_2xsai_rows);
}

bool super_2xsai_band(BITMAP* src, BITMAP* dst, int w, int h, int first, int end) {
    return scale_band(src, dst, w, h, first, end, ScaleRowSet<Sai>::run);
}
