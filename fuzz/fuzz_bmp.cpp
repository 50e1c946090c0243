// libFuzzer target: the BMP reader on arbitrary bytes, at depths 16 and 32.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/bmp_reader.h"

namespace {

// Larger pictures are only checked, not decoded: a 30-byte RLE file may
// declare 4096 x 4096, and filling that reaches no new code, only slows
// every run (the size arithmetic is all in bmp_read_info, which always runs).
constexpr int64_t DECODE_PIXEL_LIMIT = int64_t(1) << 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BmpInfo info;
    std::string err;
    if (!bmp_read_info(data, size, &info, &err)) {
        if (err.empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    if (info.width < 1 || info.height < 1 || info.width > BMP_MAX_SIDE || info.height > BMP_MAX_SIDE)
        __builtin_trap();
    if (int64_t(info.width) * info.height > DECODE_PIXEL_LIMIT) return 0;
    const int depth = (size & 1) ? 32 : 16;
    BITMAP* b = bmp_decode(data, size, depth, &err);
    if (!b) {
        if (err.empty()) __builtin_trap();
        return 0;
    }
    if (b->w != info.width || b->h != info.height || bitmap_color_depth(b) != depth) __builtin_trap();
    destroy_bitmap(b);
    return 0;
}
