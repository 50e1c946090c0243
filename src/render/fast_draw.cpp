// The library's memory-bitmap drawing, redone without its cost per call.
//
// Run-length sprites as the library builds them (measured at every depth):
// codes as wide as the pixel storage, int16 at depths 15 and 16 and int32 at
// 24 and 32 (a 24-bit pixel sits in the low three bytes of its code). Each
// row is a series of a positive count n followed by n pixels or a negative
// count of transparent pixels, closed by the depth's mask colour.
//
// The translucent blender, per pixel x (sprite) over y (bitmap), weight
// n = (alpha + 1) / 8 at 15 and 16 bits, alpha + 1 at 24 and 32 (0 for
// alpha 0), is computed by the library on spread pixels in unsigned long
// arithmetic. The forms below give the same bits:
//  - 15 and 16 bits: every channel alone, c = yc + floor((xc - yc) * n / 32);
//    the spread fields never carry into each other.
//  - 24 and 32 bits: the library's own expression in 32-bit lanes, which
//    keep the low 24 bits of every wrapped product exact:
//    ((y + ((x & 0xFF00FF) - (y & 0xFF00FF)) * n >> 8) & 0xFF00FF)
//    | (((y & 0xFF00) + ((x & 0xFF00) - (y & 0xFF00)) * n >> 8) & 0xFF00).
//    Red takes bitmap green as its fraction, and the top byte ends up 0.
// tests/test_render_fast.cpp checks both against the library's own drawing,
// every source value over fixed backgrounds and random pairs at every weight.
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include "render/fast_draw.h"

#include <cstdint>
#include <cstring>

DrawPath draw_path = DrawFast;

#if defined(__GNUC__) && !defined(__clang__)
// 32-byte vectors never cross a call (everything below is forced inline).
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#define FD_INLINE inline __attribute__((always_inline))
#if defined(__x86_64__) || defined(__i386__)
#define FD_WIDE 1
#define FD_WIDE_TARGET __attribute__((target("avx2")))
#else
#define FD_WIDE_TARGET
#endif

namespace {

bool detect_wide() {
#if defined(FD_WIDE)
    __builtin_cpu_init();   // may run before the library's own constructors
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

bool draw_wide_vectors = detect_wide();

namespace {

// --- pixel formats -----------------------------------------------------------

template <class C, class P, int Bytes, uint32_t Mask>
struct Format {
    using Code = C;           // run code and stored pixel
    using Pixel = P;          // a pixel in the bitmap (24 bits: the low three bytes)
    static constexpr int bytes = Bytes;
    static constexpr uint32_t mask = Mask;
    static constexpr C eol = C(Mask);
};

struct Fmt15 : Format<int16_t, uint16_t, 2, MASK_COLOR_15> {
    static constexpr int green_mask = 31, red_shift = 10;
};
struct Fmt16 : Format<int16_t, uint16_t, 2, MASK_COLOR_16> {
    static constexpr int green_mask = 63, red_shift = 11;
};
struct Fmt24 : Format<int32_t, uint32_t, 3, MASK_COLOR_24> {};
struct Fmt32 : Format<int32_t, uint32_t, 4, MASK_COLOR_32> {};

template <class T, int VB>
struct Vec {
    typedef T type __attribute__((vector_size(VB)));
};

FD_INLINE uint32_t read24(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

FD_INLINE void write24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

// --- runs ----------------------------------------------------------------------

// VB bytes through a vector register (a plain memcpy of 32 bytes is split
// in two by the generic tuning).
template <int VB>
FD_INLINE void copy_chunk(uint8_t* d, const uint8_t* s) {
    typename Vec<uint8_t, VB>::type v;
    std::memcpy(&v, s, VB);
    std::memcpy(d, &v, VB);
}

// n bytes, by overlapping fixed-size copies.
template <int VB>
FD_INLINE void copy_bytes(uint8_t* d, const uint8_t* s, long n) {
    if (n >= VB) {
        long i = 0;
        for (; i + VB <= n; i += VB) copy_chunk<VB>(d + i, s + i);
        if (i < n) copy_chunk<VB>(d + n - VB, s + n - VB);
    } else if (VB > 16 && n >= 16) {
        copy_chunk<16>(d, s);
        copy_chunk<16>(d + n - 16, s + n - 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + n - 2, s + n - 2, 2);
    } else if (n == 1) {
        *d = *s;
    }
}

// n sprite pixels painted over d.
template <class F, int VB>
FD_INLINE void copy_run(uint8_t* d, const typename F::Code* s, long n) {
    if constexpr (F::bytes == 3) {
        // Four bytes a pixel, the spare one overwritten by the next pixel;
        // the last pixel exactly three.
        for (long i = 0; i + 1 < n; ++i) std::memcpy(d + 3 * i, &s[i], 4);
        if (n > 0) write24(d + 3 * (n - 1), uint32_t(s[n - 1]));
    } else {
        copy_bytes<VB>(d, reinterpret_cast<const uint8_t*>(s), n * F::bytes);
    }
}

template <class F, class V, class S>
FD_INLINE V mix16(V x, V y, int n) {
    const S k = S{} + int16_t(n);
    const V low5 = V{} + uint16_t(31);
    const V gm = V{} + uint16_t(F::green_mask);
    const V xb = x & low5, yb = y & low5;
    const V xg = (x >> 5) & gm, yg = (y >> 5) & gm;
    const V xr = (x >> F::red_shift) & low5, yr = (y >> F::red_shift) & low5;
    const V b = yb + V(((S(xb) - S(yb)) * k) >> 5);
    const V g = yg + V(((S(xg) - S(yg)) * k) >> 5);
    const V r = yr + V(((S(xr) - S(yr)) * k) >> 5);
    return b | (g << 5) | (r << F::red_shift);
}

template <class V>
FD_INLINE V mix32(V x, V y, uint32_t n) {
    const V k = V{} + n;
    const V rbm = V{} + 0xFF00FFu;
    const V gm = V{} + 0xFF00u;
    const V rb = (y + ((((x & rbm) - (y & rbm)) * k) >> 8)) & rbm;
    const V g = ((y & gm) + ((((x & gm) - (y & gm)) * k) >> 8)) & gm;
    return rb | g;
}

FD_INLINE uint32_t mix32_one(uint32_t x, uint32_t y, uint32_t n) {
    const uint32_t rb = (y + ((((x & 0xFF00FFu) - (y & 0xFF00FFu)) * n) >> 8)) & 0xFF00FFu;
    const uint32_t g = ((y & 0xFF00u) + ((((x & 0xFF00u) - (y & 0xFF00u)) * n) >> 8)) & 0xFF00u;
    return rb | g;
}

// Lanes of b where `hole` is all ones, of a where it is zero.
template <class V>
FD_INLINE V pick(V hole, V a, V b) {
    typedef signed char Bytes __attribute__((vector_size(sizeof(V))));
    if constexpr (sizeof(V) == 32)   // AVX2: one byte blend
        return V((Bytes(hole) < 0) ? Bytes(b) : Bytes(a));
    else
        return (a & ~hole) | (b & hole);
}

template <class F, class V>
FD_INLINE V mix(V x, V y, int f) {
    if constexpr (F::bytes == 2)
        return mix16<F, V, typename Vec<int16_t, sizeof(V)>::type>(x, y, f);
    else
        return mix32(x, y, uint32_t(f));
}

// n sprite pixels blended over d with weight f.
template <class F, int VB>
FD_INLINE void blend_run(uint8_t* d, const typename F::Code* s, long n, int f) {
    if constexpr (F::bytes == 3) {
        for (long i = 0; i < n; ++i)
            write24(d + 3 * i, mix32_one(uint32_t(s[i]), read24(d + 3 * i), uint32_t(f)));
    } else {
        using V = typename Vec<typename F::Pixel, VB>::type;
        constexpr long L = VB / F::bytes;
        long i = 0;
        for (; i + L <= n; i += L) {
            V x, y;
            std::memcpy(&x, s + i, VB);
            std::memcpy(&y, d + i * F::bytes, VB);
            const V r = mix<F>(x, y, f);
            std::memcpy(d + i * F::bytes, &r, VB);
        }
        if (i < n) {
            const size_t rest = size_t(n - i) * F::bytes;
            V x{}, y{};
            std::memcpy(&x, s + i, rest);
            std::memcpy(&y, d + i * F::bytes, rest);
            const V r = mix<F>(x, y, f);
            std::memcpy(d + i * F::bytes, &r, rest);
        }
    }
}

// One vector of bitmap pixels copied over d where they are not the mask
// colour.
template <class F, int VB>
FD_INLINE void masked_vector(uint8_t* d, const uint8_t* s) {
    using P = typename F::Pixel;
    using V = typename Vec<P, VB>::type;
    const V m = V{} + P(F::mask);
    V a, b;
    std::memcpy(&a, s, VB);
    std::memcpy(&b, d, VB);
    const V r = pick(V(a == m), a, b);
    std::memcpy(d, &r, VB);
}

// n bitmap pixels copied over d where they are not the mask colour.
template <class F, int VB>
FD_INLINE void masked_run(uint8_t* d, const uint8_t* s, long n) {
    if constexpr (F::bytes == 3) {
        for (long i = 0; i < n; ++i) {
            const uint32_t c = read24(s + 3 * i);
            if (c != F::mask) write24(d + 3 * i, c);
        }
    } else {
        using P = typename F::Pixel;
        constexpr long L = VB / F::bytes;
        if (n >= L) {
            // The last vector may overlap the one before it: copying a
            // pixel twice leaves it the same.
            long i = 0;
            for (; i + L <= n; i += L) masked_vector<F, VB>(d + i * F::bytes, s + i * F::bytes);
            if (i < n) masked_vector<F, VB>(d + (n - L) * F::bytes, s + (n - L) * F::bytes);
        } else if (VB > 16 && n >= 16 / F::bytes) {
            constexpr long H = 16 / F::bytes;
            masked_vector<F, 16>(d, s);
            masked_vector<F, 16>(d + (n - H) * F::bytes, s + (n - H) * F::bytes);
        } else {
            for (long i = 0; i < n; ++i) {
                P c;
                std::memcpy(&c, s + i * F::bytes, sizeof c);
                if (c != P(F::mask)) std::memcpy(d + i * F::bytes, &c, sizeof c);
            }
        }
    }
}

// n block pixels blended over d with weight f where they are not the mask
// colour.
template <class F, int VB>
FD_INLINE void trans_masked_run(uint8_t* d, const uint8_t* s, long n, int f) {
    if constexpr (F::bytes == 3) {
        for (long i = 0; i < n; ++i) {
            const uint32_t c = read24(s + 3 * i);
            if (c != F::mask) write24(d + 3 * i, mix32_one(c, read24(d + 3 * i), uint32_t(f)));
        }
    } else {
        using P = typename F::Pixel;
        using V = typename Vec<P, VB>::type;
        constexpr long L = VB / F::bytes;
        const V m = V{} + P(F::mask);
        long i = 0;
        for (; i + L <= n; i += L) {
            V a, b;
            std::memcpy(&a, s + i * F::bytes, VB);
            std::memcpy(&b, d + i * F::bytes, VB);
            const V r = pick(V(a == m), mix<F>(a, b, f), b);
            std::memcpy(d + i * F::bytes, &r, VB);
        }
        if (i < n) {
            const size_t rest = size_t(n - i) * F::bytes;
            V a = m, b{};
            std::memcpy(&a, s + i * F::bytes, rest);
            std::memcpy(&b, d + i * F::bytes, rest);
            const V r = pick(V(a == m), mix<F>(a, b, f), b);
            std::memcpy(d + i * F::bytes, &r, rest);
        }
    }
}

// --- sprites -----------------------------------------------------------------

// The part of a w x h rectangle at (x, y) inside the clip rectangle, in the
// rectangle's own coordinates.
struct Visible {
    int lo, hi;       // columns
    int top, bottom;  // rows
    bool empty() const { return lo >= hi || top >= bottom; }
};

FD_INLINE Visible visible(const Canvas& c, int x, int y, int w, int h) {
    const long lo = long(c.cl) - x, hi = long(c.cr) - x;
    const long top = long(c.ct) - y, bottom = long(c.cb) - y;
    return {int(lo > 0 ? lo : 0), int(hi < w ? hi : w), int(top > 0 ? top : 0),
            int(bottom < h ? bottom : h)};
}

template <class Code>
FD_INLINE const Code* skip_row(const Code* p, const Code* end, Code eol) {
    while (p < end) {
        const Code c = *p++;
        if (c == eol) break;
        if (c > 0) p += c < end - p ? c : end - p;
    }
    return p;
}

enum RunKind { Copy, Blend };

// Every run of the sprite, cut to the clip rectangle, painted by `kind`.
template <class F, int VB, RunKind kind>
FD_INLINE void rle_body(const Canvas& c, const RLE_SPRITE* s, int x, int y, int f) {
    using Code = typename F::Code;
    const Visible v = visible(c, x, y, s->w, s->h);
    if (v.empty()) return;
    const Code* p = reinterpret_cast<const Code*>(s->dat);
    const Code* const end = p + s->size / int(sizeof(Code));
    for (int r = 0; r < v.top; ++r) p = skip_row(p, end, F::eol);
    const long w = s->w;
    if (v.lo == 0 && v.hi == w) {
        // Whole rows visible: only a run past the sprite's width (which the
        // library's data never has) needs cutting.
        for (int r = v.top; r < v.bottom && p < end; ++r) {
            uint8_t* d = c.line[y + r] + long(x) * F::bytes;
            long px = 0;
            while (p < end) {
                const Code code = *p++;
                if (code == F::eol) break;
                if (code <= 0) {
                    px -= code;
                    continue;
                }
                long run = code < end - p ? code : end - p;
                if (px + run > w) run = px < w ? w - px : 0;
                if (run > 0) {
                    if constexpr (kind == Copy)
                        copy_run<F, VB>(d + px * F::bytes, p, run);
                    else
                        blend_run<F, VB>(d + px * F::bytes, p, run, f);
                }
                p += code < end - p ? code : end - p;
                px += code;
            }
        }
        return;
    }
    for (int r = v.top; r < v.bottom && p < end; ++r) {
        uint8_t* const row = c.line[y + r];
        long px = 0;   // sprite column of the next code
        while (p < end) {
            const Code code = *p++;
            if (code == F::eol) break;
            if (code <= 0) {
                px -= code;
                continue;
            }
            const long run = code < end - p ? code : end - p;
            const long a = px > v.lo ? px : v.lo;
            const long b = px + run < v.hi ? px + run : v.hi;
            if (a < b) {
                uint8_t* const d = row + (x + a) * F::bytes;
                if constexpr (kind == Copy)
                    copy_run<F, VB>(d, p + (a - px), b - a);
                else
                    blend_run<F, VB>(d, p + (a - px), b - a, f);
            }
            p += run;
            px += run;
        }
    }
}

// A fully opaque sprite: row r is its width, the pixels, the row end.
template <class F, int VB>
FD_INLINE void opaque_body(const Canvas& c, const RLE_SPRITE* s, int x, int y) {
    using Code = typename F::Code;
    const Visible v = visible(c, x, y, s->w, s->h);
    if (v.empty()) return;
    const Code* const codes = reinterpret_cast<const Code*>(s->dat);
    const long stride = long(s->w) + 2;
    for (int r = v.top; r < v.bottom; ++r)
        copy_run<F, VB>(c.line[y + r] + long(x + v.lo) * F::bytes, codes + r * stride + 1 + v.lo,
                        v.hi - v.lo);
}

template <class F, int VB>
FD_INLINE void masked_body(const Canvas& c, BITMAP* src, int sx, int sy, int dx, int dy, int w,
                           int h) {
    for (int j = 0; j < h; ++j)
        masked_run<F, VB>(c.line[dy + j] + long(dx) * F::bytes,
                          src->line[sy + j] + long(sx) * F::bytes, w);
}

// One vector of block pixels blended over d with weight f where they are
// not the mask colour.
template <class F, int VB>
FD_INLINE void trans_vector(uint8_t* d, const uint8_t* s, int f) {
    using P = typename F::Pixel;
    using V = typename Vec<P, VB>::type;
    const V m = V{} + P(F::mask);
    V a, b;
    std::memcpy(&a, s, VB);
    std::memcpy(&b, d, VB);
    const V r = pick(V(a == m), mix<F>(a, b, f), b);
    std::memcpy(d, &r, VB);
}

// One whole row of a tile block (16 pixels: 32 or 64 bytes).
template <class F, int VB, BlockKind kind>
FD_INLINE void tile_row(uint8_t* d, const uint8_t* s, int f) {
    constexpr int bytes = TILE_BLOCK_SIZE * F::bytes;
    constexpr int step = VB < bytes ? VB : bytes;
#pragma GCC unroll 4
    for (int i = 0; i < bytes; i += step) {
        if constexpr (kind == BlockOpaque)
            copy_chunk<step>(d + i, s + i);
        else if constexpr (kind == BlockMasked)
            masked_vector<F, step>(d + i, s + i);
        else
            trans_vector<F, step>(d + i, s + i, f);
    }
}

// Row r of a 3-byte tile block (48 bytes): pixel vectors do not fit, so
// the row's opaque runs come from the mask stored after the block.
template <int VB, BlockKind kind>
FD_INLINE void tile_row24(uint8_t* d, const uint8_t* block, int r, int f) {
    const uint8_t* s = block + r * TILE_BLOCK_SIZE * 3;
    if constexpr (kind == BlockOpaque) {
        copy_chunk<32>(d, s);
        copy_chunk<16>(d + 32, s + 32);
        return;
    }
    uint16_t set;
    std::memcpy(&set, block + TILE_BLOCK_MASKS_24 + 2 * r, 2);
    if constexpr (kind == BlockMasked) {
        unsigned m = set;
        while (m) {
            const int a = __builtin_ctz(m);
            const int len = __builtin_ctz(~(m >> a));
            m &= ~(((1u << len) - 1) << a);
            copy_bytes<16>(d + 3 * a, s + 3 * a, 3L * len);
        }
    } else {
        // The row spread to 4-byte lanes, blended in vectors, written back
        // four bytes a pixel but the last: every fourth byte, the next
        // pixel's first, goes back as it was read, and all reads come before
        // the writes, so that no load meets a store half-way. (A block's
        // last row reads one byte into the masks after it.)
        constexpr int n = TILE_BLOCK_SIZE;
        using V = typename Vec<uint32_t, VB>::type;
        constexpr int L = VB / 4;
        uint32_t x[n], y[n], out[n];
        for (int k = 0; k + 1 < n; ++k) std::memcpy(&y[k], d + 3 * k, 4);
        y[n - 1] = read24(d + 3 * (n - 1));
        for (int k = 0; k < n; ++k) std::memcpy(&x[k], s + 3 * k, 4);
        V lane_bit;
        for (int k = 0; k < L; ++k) lane_bit[k] = 1u << k;
        for (int i = 0; i < n; i += L) {
            V a, b;
            std::memcpy(&a, x + i, VB);
            std::memcpy(&b, y + i, VB);
            const V set_here = V{} + (uint32_t(set) >> i);
            const V hole = V((set_here & lane_bit) == V{});
            const V r = pick(hole, mix32(a, b, uint32_t(f)) | (b & 0xFF000000u), b);
            std::memcpy(out + i, &r, VB);
        }
        for (int k = 0; k + 1 < n; ++k) std::memcpy(d + 3 * k, &out[k], 4);
        if (set >> (n - 1) & 1) write24(d + 3 * (n - 1), out[n - 1]);
    }
}

// Rows top .. bottom - 1 (less the skipped ones) of one 16 x 16 tile block
// at (x, y), kind known.
template <class F, int VB, BlockKind kind>
FD_INLINE void tile_kind(const Canvas& c, const TileDraw& t, int f) {
    constexpr int n = TILE_BLOCK_SIZE;
    constexpr long pitch = n * F::bytes;
    // Locals: the byte stores below may alias anything in memory.
    uint8_t* const* const line = c.line;
    const int y = t.y;
    const unsigned skip = t.skip;
    if (t.x >= c.cl && t.x <= c.cr - n && y >= c.ct && y <= c.cb - n) {
        const long off = long(t.x) * F::bytes;
        const uint8_t* s = t.pixels;
        for (int r = t.top; r < t.bottom; ++r) {
            if (skip >> r & 1) continue;
            if constexpr (F::bytes == 3)
                tile_row24<VB, kind>(line[y + r] + off, s, r, f);
            else
                tile_row<F, VB, kind>(line[y + r] + off, s + r * pitch, f);
        }
        return;
    }
    Visible v = visible(c, t.x, y, n, n);
    if (v.top < t.top) v.top = t.top;
    if (v.bottom > t.bottom) v.bottom = t.bottom;
    if (v.empty()) return;
    const uint8_t* s = t.pixels + long(v.lo) * F::bytes;
    const long off = long(t.x + v.lo) * F::bytes;
    const long w = v.hi - v.lo;
    for (int r = v.top; r < v.bottom; ++r) {
        if (skip >> r & 1) continue;
        uint8_t* d = line[y + r] + off;
        if constexpr (kind == BlockOpaque)
            copy_bytes<VB>(d, s + r * pitch, w * F::bytes);
        else if constexpr (kind == BlockMasked)
            masked_run<F, VB>(d, s + r * pitch, w);
        else
            trans_masked_run<F, VB>(d, s + r * pitch, w, f);
    }
}

template <class F, int VB>
FD_INLINE void tiles_body(const Canvas& canvas, const TileDraw* tiles, int count) {
    const Canvas c = canvas;   // a copy the stores cannot touch
    const int f = c.trans_factor;
    for (int k = 0; k < count; ++k) {
        const TileDraw t = tiles[k];
        switch (t.kind) {
        case BlockOpaque: tile_kind<F, VB, BlockOpaque>(c, t, f); break;
        case BlockMasked: tile_kind<F, VB, BlockMasked>(c, t, f); break;
        default: tile_kind<F, VB, BlockTrans>(c, t, f); break;
        }
    }
}

// Each body twice: 16-byte vectors for any x86-64, 32-byte ones for AVX2.
template <class F, RunKind kind>
void rle_narrow(const Canvas& c, const RLE_SPRITE* s, int x, int y, int f) {
    rle_body<F, 16, kind>(c, s, x, y, f);
}
template <class F, RunKind kind>
FD_WIDE_TARGET void rle_wide(const Canvas& c, const RLE_SPRITE* s, int x, int y, int f) {
    rle_body<F, 32, kind>(c, s, x, y, f);
}
template <class F>
void opaque_narrow(const Canvas& c, const RLE_SPRITE* s, int x, int y) {
    opaque_body<F, 16>(c, s, x, y);
}
template <class F>
FD_WIDE_TARGET void opaque_wide(const Canvas& c, const RLE_SPRITE* s, int x, int y) {
    opaque_body<F, 32>(c, s, x, y);
}
template <class F>
void masked_narrow(const Canvas& c, BITMAP* src, int sx, int sy, int dx, int dy, int w, int h) {
    masked_body<F, 16>(c, src, sx, sy, dx, dy, w, h);
}
template <class F>
FD_WIDE_TARGET void masked_wide(const Canvas& c, BITMAP* src, int sx, int sy, int dx, int dy,
                                int w, int h) {
    masked_body<F, 32>(c, src, sx, sy, dx, dy, w, h);
}

template <class F>
void tiles_narrow(const Canvas& c, const TileDraw* tiles, int count) {
    tiles_body<F, 16>(c, tiles, count);
}
template <class F>
FD_WIDE_TARGET void tiles_wide(const Canvas& c, const TileDraw* tiles, int count) {
    tiles_body<F, 32>(c, tiles, count);
}

template <class F, RunKind kind>
void rle_draw(const Canvas& c, const RLE_SPRITE* s, int x, int y, int f) {
    if (draw_wide_vectors)
        rle_wide<F, kind>(c, s, x, y, f);
    else
        rle_narrow<F, kind>(c, s, x, y, f);
}

template <class F>
bool fully_opaque(const RLE_SPRITE* s) {
    using Code = typename F::Code;
    const long w = s->w, h = s->h;
    constexpr long widest = sizeof(Code) == 2 ? 32767 : 0x7FFFFFFF;
    if (w <= 0 || h <= 0 || w > widest || Code(w) == F::eol) return false;
    if (long(s->size) != h * (w + 2) * long(sizeof(Code))) return false;
    const Code* row = reinterpret_cast<const Code*>(s->dat);
    for (long r = 0; r < h; ++r, row += w + 2)
        if (row[0] != Code(w) || row[w + 1] != F::eol) return false;
    return true;
}

// The weight the library's translucent blender would use, or -1 when the
// blender in force is another one.
int trans_factor(int depth) {
    const int a = _blender_alpha;
    if (a < 0 || a > 255) return -1;
    switch (depth) {
    case 15: return _blender_func15 == _blender_trans15 ? (a ? (a + 1) / 8 : 0) : -1;
    case 16: return _blender_func16 == _blender_trans16 ? (a ? (a + 1) / 8 : 0) : -1;
    case 24: return _blender_func24 == _blender_trans24 ? (a ? a + 1 : 0) : -1;
    case 32: return _blender_func32 == _blender_trans24 ? (a ? a + 1 : 0) : -1;
    default: return -1;
    }
}

bool plain_memory(const BITMAP* b) {
    return b && is_memory_bitmap(const_cast<BITMAP*>(b)) &&
           !is_planar_bitmap(const_cast<BITMAP*>(b)) && b->w > 0 && b->h > 0;
}

// The bytes a memory bitmap's rows span.
void row_span(const BITMAP* b, int bytes, const uint8_t*& lo, const uint8_t*& hi) {
    const uint8_t* first = b->line[0];
    const uint8_t* last = b->line[b->h - 1];
    lo = first < last ? first : last;
    hi = (first < last ? last : first) + long(b->w) * bytes;
}

bool share_memory(const BITMAP* a, const BITMAP* b, int bytes) {
    if (a == b) return true;
    const uint8_t *alo, *ahi, *blo, *bhi;
    row_span(a, bytes, alo, ahi);
    row_span(b, bytes, blo, bhi);
    return alo < bhi && blo < ahi;
}

}  // namespace

Canvas make_canvas(BITMAP* bmp) {
    Canvas c;
    c.bmp = bmp;
    if (!bmp) return c;
    c.line = bmp->line;
    c.depth = bitmap_color_depth(bmp);
    c.cl = bmp->cl;
    c.ct = bmp->ct;
    c.cr = bmp->cr;
    c.cb = bmp->cb;
    const bool known = c.depth == 15 || c.depth == 16 || c.depth == 24 || c.depth == 32;
    const bool sane_clip = bmp->clip && 0 <= c.cl && c.cl <= c.cr && c.cr <= bmp->w &&
                           0 <= c.ct && c.ct <= c.cb && c.cb <= bmp->h;
    c.fast = draw_path == DrawFast && known && plain_memory(bmp) && sane_clip;
    c.trans_factor = c.fast ? trans_factor(c.depth) : -1;
    return c;
}

void canvas_clear(const Canvas& c) {
    if (!c.bmp) return;
    if (!c.fast) {
        clear_bitmap(c.bmp);
        return;
    }
    for (int y = c.ct; y < c.cb; ++y) canvas_clear_span(c, y, c.cl, c.cr);
}

void canvas_clear_span(const Canvas& c, int y, int x0, int x1) {
    if (!c.fast || y < c.ct || y >= c.cb) return;
    if (x0 < c.cl) x0 = c.cl;
    if (x1 > c.cr) x1 = c.cr;
    if (x0 >= x1) return;
    const int bytes = (c.depth + 7) / 8;
    std::memset(c.line[y] + long(x0) * bytes, 0, size_t(x1 - x0) * bytes);
}

void canvas_rle(const Canvas& c, const RLE_SPRITE* s, int x, int y) {
    if (!s || !c.bmp) return;
    if (!c.fast || s->color_depth != c.depth) {
        draw_rle_sprite(c.bmp, s, x, y);
        return;
    }
    switch (c.depth) {
    case 15: rle_draw<Fmt15, Copy>(c, s, x, y, 0); return;
    case 16: rle_draw<Fmt16, Copy>(c, s, x, y, 0); return;
    case 24: rle_narrow<Fmt24, Copy>(c, s, x, y, 0); return;
    default: rle_draw<Fmt32, Copy>(c, s, x, y, 0); return;
    }
}

void canvas_trans_rle(const Canvas& c, const RLE_SPRITE* s, int x, int y) {
    if (!s || !c.bmp) return;
    if (!c.fast || c.trans_factor < 0 || s->color_depth != c.depth) {
        draw_trans_rle_sprite(c.bmp, s, x, y);
        return;
    }
    const int f = c.trans_factor;
    switch (c.depth) {
    case 15: rle_draw<Fmt15, Blend>(c, s, x, y, f); return;
    case 16: rle_draw<Fmt16, Blend>(c, s, x, y, f); return;
    case 24: rle_narrow<Fmt24, Blend>(c, s, x, y, f); return;
    default: rle_draw<Fmt32, Blend>(c, s, x, y, f); return;
    }
}

bool canvas_covers(const Canvas& c, const RLE_SPRITE* s) {
    if (!c.fast || !s || s->color_depth != c.depth) return false;
    switch (c.depth) {
    case 15: return fully_opaque<Fmt15>(s);
    case 16: return fully_opaque<Fmt16>(s);
    case 24: return fully_opaque<Fmt24>(s);
    default: return fully_opaque<Fmt32>(s);
    }
}

void canvas_opaque_rle(const Canvas& c, const RLE_SPRITE* s, int x, int y) {
    if (!c.fast || !s || s->color_depth != c.depth) {
        canvas_rle(c, s, x, y);
        return;
    }
    const bool w = draw_wide_vectors;
    switch (c.depth) {
    case 15: w ? opaque_wide<Fmt15>(c, s, x, y) : opaque_narrow<Fmt15>(c, s, x, y); return;
    case 16: w ? opaque_wide<Fmt16>(c, s, x, y) : opaque_narrow<Fmt16>(c, s, x, y); return;
    case 24: opaque_narrow<Fmt24>(c, s, x, y); return;
    default: w ? opaque_wide<Fmt32>(c, s, x, y) : opaque_narrow<Fmt32>(c, s, x, y); return;
    }
}

void canvas_masked(const Canvas& c, BITMAP* src, int sx, int sy, int dx, int dy, int w, int h) {
    if (!src || !c.bmp) return;
    const int bytes = (c.depth + 7) / 8;
    if (!c.fast || !plain_memory(src) || bitmap_color_depth(src) != c.depth ||
        share_memory(src, c.bmp, bytes)) {
        masked_blit(src, c.bmp, sx, sy, dx, dy, w, h);
        return;
    }
    // Offsets (i, j) of the rectangle whose source lies inside src and whose
    // destination lies inside the clip rectangle.
    auto range = [](long from, long to, long s0, long s_end, long d0, long d_lo, long d_hi,
                    long& a, long& b) {
        a = from;
        if (s0 + a < 0) a = -s0;
        if (d0 + a < d_lo) a = d_lo - d0;
        b = to;
        if (s0 + b > s_end) b = s_end - s0;
        if (d0 + b > d_hi) b = d_hi - d0;
    };
    long i0, i1, j0, j1;
    range(0, w, sx, src->w, dx, c.cl, c.cr, i0, i1);
    range(0, h, sy, src->h, dy, c.ct, c.cb, j0, j1);
    if (i0 >= i1 || j0 >= j1) return;
    const int ax = int(sx + i0), ay = int(sy + j0), bx = int(dx + i0), by = int(dy + j0);
    const int cw = int(i1 - i0), ch = int(j1 - j0);
    const bool wv = draw_wide_vectors;
    switch (c.depth) {
    case 15:
        wv ? masked_wide<Fmt15>(c, src, ax, ay, bx, by, cw, ch)
           : masked_narrow<Fmt15>(c, src, ax, ay, bx, by, cw, ch);
        return;
    case 16:
        wv ? masked_wide<Fmt16>(c, src, ax, ay, bx, by, cw, ch)
           : masked_narrow<Fmt16>(c, src, ax, ay, bx, by, cw, ch);
        return;
    case 24: masked_narrow<Fmt24>(c, src, ax, ay, bx, by, cw, ch); return;
    default:
        wv ? masked_wide<Fmt32>(c, src, ax, ay, bx, by, cw, ch)
           : masked_narrow<Fmt32>(c, src, ax, ay, bx, by, cw, ch);
        return;
    }
}

void canvas_tiles(const Canvas& c, const TileDraw* tiles, int count) {
    if (count <= 0 || !canvas_takes_tiles(c, false)) return;
    const bool wv = draw_wide_vectors;
    switch (c.depth) {
    case 15: wv ? tiles_wide<Fmt15>(c, tiles, count) : tiles_narrow<Fmt15>(c, tiles, count); return;
    case 16: wv ? tiles_wide<Fmt16>(c, tiles, count) : tiles_narrow<Fmt16>(c, tiles, count); return;
    case 24: wv ? tiles_wide<Fmt24>(c, tiles, count) : tiles_narrow<Fmt24>(c, tiles, count); return;
    default: wv ? tiles_wide<Fmt32>(c, tiles, count) : tiles_narrow<Fmt32>(c, tiles, count); return;
    }
}
