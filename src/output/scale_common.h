// Shared machinery of the two 2x scalers: blends on packed pixels, the row
// walker that turns a kernel's block rule into whole output rows, and the
// SSE2 lane helpers. Private to src/output.
#pragma once

#include <cstdint>

#include "output/output.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct BITMAP;

// The mask set as the kernels use it. 2-byte pixels only ever meet the low
// halves, so the doubled upper halves are harmless.
struct ScaleMasks {
    uint32_t cm;    // colour_mask
    uint32_t low;   // low_pixel_mask
    uint32_t qcm;   // q_colour_mask
    uint32_t qlow;  // q_low_pixel_mask
};

inline ScaleMasks current_scale_masks() {
    return {colour_mask, low_pixel_mask, q_colour_mask, q_low_pixel_mask};
}

// Per-channel average of two pixels, rounded down.
inline uint32_t mix2(const ScaleMasks& m, uint32_t a, uint32_t b) {
    return ((a & m.cm) >> 1) + ((b & m.cm) >> 1) + (a & b & m.low);
}

// Per-channel average of four pixels, rounded down.
inline uint32_t mix4(const ScaleMasks& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t q = m.qcm, ql = m.qlow;
    return ((a & q) >> 2) + ((b & q) >> 2) + ((c & q) >> 2) + ((d & q) >> 2) +
           ((((a & ql) + (b & ql) + (c & ql) + (d & ql)) >> 2) & ql);
}

// 1 when p differs from s or t, minus 1 when q does: which of p and q the
// pair (s, t) sides with.
inline int vote(uint32_t p, uint32_t q, uint32_t s, uint32_t t) {
    return int(p != s || p != t) - int(q != s || q != t);
}

// The 4 x 4 neighbourhood of B1: rows A..D are region rows y-1..y+2,
// columns 0..3 are region columns x-1..x+2.
struct Hood {
    uint32_t a0, a1, a2, a3;
    uint32_t b0, b1, b2, b3;
    uint32_t c0, c1, c2, c3;
    uint32_t d0, d1, d2, d3;
};

// The output block of one source pixel.
struct Block {
    uint32_t tl, tr, bl, br;
};

// One output row pair: the four source lines of region rows y-1..y+2
// (already clamped to the region) and the two destination rows.
template <class T>
struct RowPair {
    const T* a;
    const T* b;
    const T* c;
    const T* d;
    T* top;     // destination row 2y
    T* bottom;  // destination row 2y + 1
    int w;      // region width, >= 4
};

using RowFn16 = void (*)(const RowPair<uint16_t>&, const ScaleMasks&);
using RowFn32 = void (*)(const RowPair<uint32_t>&, const ScaleMasks&);
using KernelFn = void (*)(const uint8_t*, long, BITMAP*, unsigned, unsigned);

// The entry point both scalers share: refusals, clipping, the small-region
// fallback and the sub-bitmap, then `kernel`.
void scale_region(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h,
                  KernelFn kernel);

// The kernel body both scalers share: walks the rows of a w x h region,
// handles the destination's line access and the 3-byte pixels of depth 24
// (widened to 32-bit lines), and leaves each row pair to the row function.
void scale_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w, unsigned h,
                RowFn16 row16, RowFn32 row32);

// Scalar block at column x, neighbours clamped to the region.
template <class K, class T>
inline void scale_block_clamped(const RowPair<T>& r, const ScaleMasks& m, int x) {
    const int w = r.w;
    const int c0 = x > 0 ? x - 1 : 0;
    const int c2 = x + 1 < w ? x + 1 : w - 1;
    const int c3 = x + 2 < w ? x + 2 : w - 1;
    const Hood n = {r.a[c0], r.a[x], r.a[c2], r.a[c3], r.b[c0], r.b[x], r.b[c2], r.b[c3],
                    r.c[c0], r.c[x], r.c[c2], r.c[c3], r.d[c0], r.d[x], r.d[c2], r.d[c3]};
    const Block o = K::block(n, m);
    r.top[2 * x] = T(o.tl);
    r.top[2 * x + 1] = T(o.tr);
    r.bottom[2 * x] = T(o.bl);
    r.bottom[2 * x + 1] = T(o.br);
}

#if defined(__SSE2__)

// --- SSE2 lanes ------------------------------------------------------------
// A vector holds N whole pixels; equality tests give all-ones lanes.

using V = __m128i;

inline V v_and(V a, V b) { return _mm_and_si128(a, b); }
inline V v_or(V a, V b) { return _mm_or_si128(a, b); }
inline V v_xor(V a, V b) { return _mm_xor_si128(a, b); }
inline V v_and_not(V a, V b) { return _mm_andnot_si128(b, a); }  // a AND NOT b
inline V v_select(V mask, V a, V b) { return v_or(v_and(mask, a), _mm_andnot_si128(mask, b)); }
inline bool v_all(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }

struct Lanes16 {
    using T = uint16_t;
    static constexpr int N = 8;
    static V load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static V splat(uint32_t v) { return _mm_set1_epi16(static_cast<short>(v & 0xFFFF)); }
    static V eq(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V shr1(V a) { return _mm_srli_epi16(a, 1); }
    static V shr2(V a) { return _mm_srli_epi16(a, 2); }
    static V positive(V a) { return _mm_cmpgt_epi16(a, _mm_setzero_si128()); }
    static V negative(V a) { return _mm_cmplt_epi16(a, _mm_setzero_si128()); }
    // Pixels 2i and 2i + 1 of out[0 .. 2N) take left[i] and right[i].
    static void store_pairs(T* out, V left, V right) {
        _mm_storeu_si128(reinterpret_cast<V*>(out), _mm_unpacklo_epi16(left, right));
        _mm_storeu_si128(reinterpret_cast<V*>(out + N), _mm_unpackhi_epi16(left, right));
    }
};

struct Lanes32 {
    using T = uint32_t;
    static constexpr int N = 4;
    static V load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static V splat(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static V eq(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V add(V a, V b) { return _mm_add_epi32(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi32(a, b); }
    static V shr1(V a) { return _mm_srli_epi32(a, 1); }
    static V shr2(V a) { return _mm_srli_epi32(a, 2); }
    static V positive(V a) { return _mm_cmpgt_epi32(a, _mm_setzero_si128()); }
    static V negative(V a) { return _mm_cmplt_epi32(a, _mm_setzero_si128()); }
    static void store_pairs(T* out, V left, V right) {
        _mm_storeu_si128(reinterpret_cast<V*>(out), _mm_unpacklo_epi32(left, right));
        _mm_storeu_si128(reinterpret_cast<V*>(out + N), _mm_unpackhi_epi32(left, right));
    }
};

template <class T> struct LanesFor;
template <> struct LanesFor<uint16_t> { using type = Lanes16; };
template <> struct LanesFor<uint32_t> { using type = Lanes32; };

template <class L>
struct VecMasks {
    V cm, keep, qcm, qlow;
    explicit VecMasks(const ScaleMasks& m)
        : cm(L::splat(m.cm)), keep(L::splat(m.cm | m.low)), qcm(L::splat(m.qcm)),
          qlow(L::splat(m.qlow)) {}
};

// mix2 per lane. Both halves of a AND cm are even, so the sum of the halves
// equals (x AND y) + ((x XOR y) >> 1) exactly and never overflows a lane.
template <class L>
inline V v_mix2(const VecMasks<L>& m, V a, V b) {
    return L::add(v_and(v_and(a, b), m.keep), L::shr1(v_and(v_xor(a, b), m.cm)));
}

// mix4(a, a, a, b) per lane: three parts a, one part b.
template <class L>
inline V v_mix31(const VecMasks<L>& m, V a, V b) {
    const V aq = L::shr2(v_and(a, m.qcm));
    const V al = v_and(a, m.qlow);
    const V high = L::add(L::add(L::add(aq, aq), aq), L::shr2(v_and(b, m.qcm)));
    const V lows = L::add(L::add(L::add(al, al), al), v_and(b, m.qlow));
    return L::add(high, v_and(L::shr2(lows), m.qlow));
}

// vote(p, q, s, t) per lane as a small signed number.
template <class L>
inline V v_vote(V p, V q, V s, V t) {
    // With P = (p = s and p = t) and Q likewise as 0 / -1 lanes,
    // [p != s or p != t] - [q != s or q != t] = P - Q.
    return L::sub(v_and(L::eq(p, s), L::eq(p, t)), v_and(L::eq(q, s), L::eq(q, t)));
}

#endif  // __SSE2__

// One output row pair: scalar blocks at the region's edge columns, whole
// vectors of blocks between them. K supplies `block` (scalar) and `simd`.
template <class K, class T>
void scale_row(const RowPair<T>& r, const ScaleMasks& m) {
    const int w = r.w;
    scale_block_clamped<K>(r, m, 0);
    int x = 1;
#if defined(__SSE2__)
    using L = typename LanesFor<T>::type;
    constexpr int N = L::N;
    // A vector at x reads columns x-1 .. x+N+1, all inside the region.
    if (w >= N + 3) {
        const VecMasks<L> vm(m);
        for (; x + N + 2 <= w; x += N) K::template simd<L>(r, vm, x);
        if (x < w - 2) {
            // The last whole vector overlaps the previous one; the blocks
            // it repeats come out the same.
            K::template simd<L>(r, vm, w - N - 2);
            x = w - 2;
        }
    }
#endif
    for (; x < w; ++x) scale_block_clamped<K>(r, m, x);
}
