/*
 * Works out how large the picture is shown and does the enlarging. display_layout is plain
 * arithmetic on sizes and touches no bitmap. enlarge_rows takes a whole factor, clips the asked
 * rows and columns to what both bitmaps hold, and widens each source row once through a helper
 * picked by pixel size; the block's remaining rows are copies of that one. No state is kept
 * between calls.
 */
#include <allegro.h>

#include "platform/display_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

DisplayLayout display_layout(int picture_w, int picture_h, int desktop_w, int desktop_h,
                             bool windowed) {
    DisplayLayout own{picture_w, picture_h, 1, 0, 0};
    if (picture_w <= 0 || picture_h <= 0 || desktop_w <= 0 || desktop_h <= 0) return own;
    if (windowed) {
        // The largest whole multiple inside 90% of the desktop, at least 1x.
        int f = std::min(desktop_w * 9 / (10 * picture_w), desktop_h * 9 / (10 * picture_h));
        f = std::max(f, 1);
        // A 320 x 240 picture on a 1920 x 1080 desktop: min(17280 / 3200, 9720 / 2400) = min(5, 4)
        // = 4, so a 1280 x 960 window.
        return {picture_w * f, picture_h * f, f, 0, 0};
    }
    if (desktop_w < picture_w || desktop_h < picture_h) return own;
    int f = std::min(desktop_w / picture_w, desktop_h / picture_h);
    // The same sizes in full screen also give factor 4, with the corner at (320, 60).
    return {desktop_w, desktop_h, f, (desktop_w - picture_w * f) / 2,
            (desktop_h - picture_h * f) / 2};
}

namespace {

template <typename Pixel>
void enlarge_row(const unsigned char* in_bytes, unsigned char* out_bytes, int w, int factor) {
    const Pixel* in = reinterpret_cast<const Pixel*>(in_bytes);
    Pixel* out = reinterpret_cast<Pixel*>(out_bytes);
    // The common factors with a fixed inner count, which the compiler unrolls.
    switch (factor) {
    case 2:
        for (int x = 0; x < w; ++x) out[2 * x] = out[2 * x + 1] = in[x];
        return;
    case 4:
        for (int x = 0; x < w; ++x) out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = in[x];
        return;
    default:
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < factor; ++k) *out++ = in[x];
    }
}

// Three-byte pixels have no type of their own.
void enlarge_row_bytes(const unsigned char* in, unsigned char* out, int w, int factor, int bpp) {
    for (int x = 0; x < w; ++x, in += bpp)
        for (int k = 0; k < factor; ++k, out += bpp) std::memcpy(out, in, (size_t)bpp);
}

}  // namespace

void enlarge_rows(const BITMAP* src, BITMAP* dst, int factor, int first_row, int end_row, int src_w,
                  int first_col) {
    if (!src || !dst || factor < 1) return;
    int depth = bitmap_color_depth(const_cast<BITMAP*>(src));
    if (bitmap_color_depth(dst) != depth) return;
    const int w = src_w < 0 || src_w > src->w ? src->w : src_w;
    // Too narrow a destination gets nothing at all, whereas one too low only loses rows below.
    if (dst->w < w * factor) return;
    first_col = std::max(first_col, 0);
    if (first_col >= w) return;
    // Rounded up, so 15-bit pixels count as 2 bytes.
    const int bpp = (depth + 7) / 8;
    const int n = w - first_col;
    const size_t skip = (size_t)first_col * factor * bpp, row_bytes = (size_t)n * factor * bpp;
    first_row = std::max(first_row, 0);
    // Rounding down keeps whole blocks only: 10 destination rows at factor 4 take 2 source rows.
    end_row = std::min({end_row, src->h, dst->h / factor});
    for (int y = first_row; y < end_row; ++y) {
        const unsigned char* in = src->line[y] + (size_t)first_col * bpp;
        unsigned char* out = dst->line[y * factor] + skip;
        switch (bpp) {
        case 2: enlarge_row<uint16_t>(in, out, n, factor); break;
        case 4: enlarge_row<uint32_t>(in, out, n, factor); break;
        default: enlarge_row_bytes(in, out, n, factor, bpp); break;
        }
        // Starts at skip, so columns left of first_col stay untouched.
        for (int k = 1; k < factor; ++k) std::memcpy(dst->line[y * factor + k] + skip, out, row_bytes);
    }
}
