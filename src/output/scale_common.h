// Shared machinery of the two 2x scalers: blends on packed pixels, the row
// walker that turns a kernel's block rule into whole output rows, and the
// vector lane helpers. Private to src/output.
#pragma once

#include <cstdint>
#include <cstring>

#include "output/output.h"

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
// A kernel that makes only the output rows of region rows [first, end).
using BandFn = void (*)(const uint8_t*, long, BITMAP*, unsigned, unsigned, unsigned, unsigned);

// The entry point both scalers share: refusals, clipping, the small-region
// fallback and the sub-bitmap, then `kernel`.
void scale_region(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h,
                  KernelFn kernel);

// The band entry point both scalers share: the region is the w x h at the
// top left of src, enlarged at the top left of dst. False, with nothing
// written, where the band could differ from those rows of the whole scale
// (refused depths, a clipping rectangle that cuts, sizes that do not fit).
bool scale_band(BITMAP* src, BITMAP* dst, int w, int h, int first, int end, BandFn band);

// The kernel body both scalers share: walks the rows [first, end) of a
// w x h region (neighbours clamped to the whole region, so a band is
// exactly those rows of the whole), handles the destination's line access
// and the 3-byte pixels of depth 24 (widened to 32-bit lines), and leaves
// each row pair to the row function.
void scale_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w, unsigned h,
                RowFn16 row16, RowFn32 row32, unsigned first = 0, unsigned end = ~0u);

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

// Every block by the scalar rules (no vector unit, or tests).
template <class K, class T>
void scale_row_scalar(const RowPair<T>& r, const ScaleMasks& m) {
    for (int x = 0; x < r.w; ++x) scale_block_clamped<K>(r, m, x);
}

// --- vector lanes ------------------------------------------------------------
// GCC's vector extensions: one generic body serves 16-byte vectors (SSE2,
// the x86-64 baseline) and 32-byte vectors (compiled for AVX2 and chosen at
// run time). Everything below is forced inline so that it takes the
// instruction set of the row function it lands in.

#if defined(__GNUC__) && !defined(__clang__)
// 32-byte vectors cross no call boundary (all forced inline), so the
// warning about their argument passing does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define SCALE_VECTORS 1
#define SCALE_INLINE inline __attribute__((always_inline))
#if defined(__x86_64__) || defined(__i386__)
#define SCALE_WIDE 1
#define SCALE_WIDE_TARGET __attribute__((target("avx2")))
#endif

typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef int16_t s16x8 __attribute__((vector_size(16)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
typedef int16_t s16x16 __attribute__((vector_size(32)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef int32_t s32x4 __attribute__((vector_size(16)));
typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef int32_t s32x8 __attribute__((vector_size(32)));
typedef signed char s8x32 __attribute__((vector_size(32)));

// Shuffle masks that interleave two vectors: pixels 2i and 2i + 1 of the
// output take lane i of the left and of the right vector.
template <class S> struct Interleave;
template <> struct Interleave<s16x8> {
    static constexpr s16x8 lo = {0, 8, 1, 9, 2, 10, 3, 11};
    static constexpr s16x8 hi = {4, 12, 5, 13, 6, 14, 7, 15};
};
template <> struct Interleave<s16x16> {
    static constexpr s16x16 lo = {0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23};
    static constexpr s16x16 hi = {8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31};
};
template <> struct Interleave<s32x4> {
    static constexpr s32x4 lo = {0, 4, 1, 5};
    static constexpr s32x4 hi = {2, 6, 3, 7};
};
template <> struct Interleave<s32x8> {
    static constexpr s32x8 lo = {0, 8, 1, 9, 2, 10, 3, 11};
    static constexpr s32x8 hi = {4, 12, 5, 13, 6, 14, 7, 15};
};

// N whole pixels of type T in a vector V; S is the signed twin of V.
// Equality tests give all-ones lanes.
template <class TT, class VV, class SS>
struct Lanes {
    using T = TT;
    using V = VV;
    using S = SS;
    static constexpr int N = int(sizeof(V) / sizeof(T));
    static SCALE_INLINE V load(const T* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static SCALE_INLINE V splat(uint32_t x) { return V{} + T(x); }
    static SCALE_INLINE V eq(V a, V b) { return (V)(a == b); }
    static SCALE_INLINE V select(V mask, V a, V b) {
        // 32-byte vectors only run with AVX2, where a sign test becomes a
        // single blend.
        if constexpr (sizeof(V) == 32)
            return (V)(((s8x32)mask < 0) ? (s8x32)a : (s8x32)b);
        else
            return (mask & a) | (~mask & b);
    }
    static SCALE_INLINE bool all(V mask) {
        uint64_t q[sizeof(V) / 8];
        std::memcpy(q, &mask, sizeof mask);
        uint64_t x = ~uint64_t(0);
        for (uint64_t v : q) x &= v;
        return x == ~uint64_t(0);
    }
    static SCALE_INLINE bool any(V mask) {
        uint64_t q[sizeof(V) / 8];
        std::memcpy(q, &mask, sizeof mask);
        uint64_t x = 0;
        for (uint64_t v : q) x |= v;
        return x != 0;
    }
    static SCALE_INLINE void store_pairs(T* out, V left, V right) {
        const V lo = __builtin_shuffle(left, right, Interleave<S>::lo);
        const V hi = __builtin_shuffle(left, right, Interleave<S>::hi);
        std::memcpy(out, &lo, sizeof lo);
        std::memcpy(out + N, &hi, sizeof hi);
    }
};

using Lanes16x8 = Lanes<uint16_t, u16x8, s16x8>;
using Lanes16x16 = Lanes<uint16_t, u16x16, s16x16>;
using Lanes32x4 = Lanes<uint32_t, u32x4, s32x4>;
using Lanes32x8 = Lanes<uint32_t, u32x8, s32x8>;

template <class L>
struct VecMasks {
    using V = typename L::V;
    V cm, keep, qcm, qlow;
    explicit SCALE_INLINE VecMasks(const ScaleMasks& m)
        : cm(L::splat(m.cm)), keep(L::splat(m.cm | m.low)), qcm(L::splat(m.qcm)),
          qlow(L::splat(m.qlow)) {}
};

// mix2 per lane. Both halves of a AND cm are even, so the sum of the halves
// equals (x AND y) + ((x XOR y) >> 1) exactly and never overflows a lane.
template <class L, class V>
SCALE_INLINE V v_mix2(const VecMasks<L>& m, V a, V b) {
    return (a & b & m.keep) + (((a ^ b) & m.cm) >> 1);
}

// mix4(a, a, a, b) per lane: three parts a, one part b.
template <class L, class V>
SCALE_INLINE V v_mix31(const VecMasks<L>& m, V a, V b) {
    const V aq = (a & m.qcm) >> 2;
    const V al = a & m.qlow;
    const V lows = al + al + al + (b & m.qlow);
    return aq + aq + aq + ((b & m.qcm) >> 2) + ((lows >> 2) & m.qlow);
}

// vote(p, q, s, t) per lane. With P = (p = s and p = t) and Q likewise as
// 0 / -1 lanes, [p != s or p != t] - [q != s or q != t] = P - Q.
template <class L, class V>
SCALE_INLINE typename L::S v_vote(V p, V q, V s, V t) {
    using S = typename L::S;
    return (S)(L::eq(p, s) & L::eq(p, t)) - (S)(L::eq(q, s) & L::eq(q, t));
}

template <class L>
SCALE_INLINE typename L::V v_positive(typename L::S r) {
    return (typename L::V)(r > 0);
}

template <class L>
SCALE_INLINE typename L::V v_negative(typename L::S r) {
    return (typename L::V)(r < 0);
}

// One output row pair in whole vectors of blocks. K supplies `simd`, which
// decides the blocks of columns x .. x+N-1 from rows whose pointers sit at
// column x and reads columns x-1 .. x+N+1.
template <class K, class L>
SCALE_INLINE void scale_row(const RowPair<typename L::T>& r, const ScaleMasks& m) {
    using T = typename L::T;
    constexpr int N = L::N;
    const int w = r.w;
    if (w < N + 3) {
        scale_row_scalar<K>(r, m);
        return;
    }
    const VecMasks<L> vm(m);
    const T* const rows[4] = {r.a, r.b, r.c, r.d};

    // The edge vectors read padded copies of the rows in which columns -1,
    // w and w+1 hold their clamped neighbours.
    T pad[4][N + 3];
    for (int i = 0; i < 4; ++i) {
        pad[i][0] = rows[i][0];
        std::memcpy(&pad[i][1], rows[i], (N + 2) * sizeof(T));
    }
    K::template simd<L>(pad[0] + 1, pad[1] + 1, pad[2] + 1, pad[3] + 1, r.top, r.bottom, vm);

    int x = N;
    for (; x + N + 2 <= w; x += N)
        K::template simd<L>(r.a + x, r.b + x, r.c + x, r.d + x, r.top + 2 * x,
                            r.bottom + 2 * x, vm);
    if (x < w - N) {
        // One vector overlapping the previous one closes the gap; the
        // blocks it repeats come out the same.
        x = w - N - 2;
        K::template simd<L>(r.a + x, r.b + x, r.c + x, r.d + x, r.top + 2 * x,
                            r.bottom + 2 * x, vm);
    }

    for (int i = 0; i < 4; ++i) {
        std::memcpy(pad[i], rows[i] + (w - N - 1), (N + 1) * sizeof(T));
        pad[i][N + 1] = pad[i][N + 2] = rows[i][w - 1];
    }
    x = w - N;
    K::template simd<L>(pad[0] + 1, pad[1] + 1, pad[2] + 1, pad[3] + 1, r.top + 2 * x,
                        r.bottom + 2 * x, vm);
}

#pragma GCC diagnostic pop
#endif  // vector extensions

// Which row code the kernels run. Chosen once from the processor (wide
// vectors when it has AVX2); tests set it to reach every path.
enum class ScalePath { Scalar, Narrow, Wide };
extern ScalePath scale_path;

// The row functions of kernel K for the current scale_path.
template <class K>
struct ScaleRowSet {
    static void scalar16(const RowPair<uint16_t>& r, const ScaleMasks& m) {
        scale_row_scalar<K>(r, m);
    }
    static void scalar32(const RowPair<uint32_t>& r, const ScaleMasks& m) {
        scale_row_scalar<K>(r, m);
    }
#if defined(SCALE_VECTORS)
    static void narrow16(const RowPair<uint16_t>& r, const ScaleMasks& m) {
        scale_row<K, Lanes16x8>(r, m);
    }
    static void narrow32(const RowPair<uint32_t>& r, const ScaleMasks& m) {
        scale_row<K, Lanes32x4>(r, m);
    }
#endif
#if defined(SCALE_WIDE)
    SCALE_WIDE_TARGET static void wide16(const RowPair<uint16_t>& r, const ScaleMasks& m) {
        scale_row<K, Lanes16x16>(r, m);
    }
    SCALE_WIDE_TARGET static void wide32(const RowPair<uint32_t>& r, const ScaleMasks& m) {
        scale_row<K, Lanes32x8>(r, m);
    }
#endif

    static void run(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w,
                    unsigned h, unsigned first = 0, unsigned end = ~0u) {
        RowFn16 r16 = scalar16;
        RowFn32 r32 = scalar32;
#if defined(SCALE_VECTORS)
        if (scale_path != ScalePath::Scalar) {
            r16 = narrow16;
            r32 = narrow32;
        }
#endif
#if defined(SCALE_WIDE)
        if (scale_path == ScalePath::Wide) {
            r16 = wide16;
            r32 = wide32;
        }
#endif
        scale_rows(src_start, src_pitch, dst, w, h, r16, r32, first, end);
    }
};
