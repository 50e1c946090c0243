#include <allegro.h>

#include "render/tile_cache.h"

#include "render/fast_draw.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "world/tileset.h"

CachedTile tile_cache[TILE_COUNT];

namespace {

constexpr int PIXELS = TILE_SIZE * TILE_SIZE;

// TILE_COUNT blocks of PIXELS 4-byte pixels, from a cache line boundary on:
// a block's rows then never straddle two lines.
constexpr size_t LINE = 64;
std::vector<uint8_t> storage;
uint8_t* blocks = nullptr;

// Fills `out` from the sprite's runs; false (and no entry) unless every row
// covers exactly the tile's width and no drawn pixel is the mask colour,
// which the block would take for a hole.
template <class Code, int Bytes = sizeof(Code)>
bool decode(const RLE_SPRITE* s, Code eol, uint8_t* out, CachedTile& e) {
    using Pixel = std::make_unsigned_t<Code>;
    const Code* p = reinterpret_cast<const Code*>(s->dat);
    const Code* const end = p + s->size / int(sizeof(Code));
    // Pixel k of a row at byte k * Bytes (three bytes of each code at depth 24).
    auto put = [&](int r, int k, Pixel v) { std::memcpy(out + (r * TILE_SIZE + k) * Bytes, &v, Bytes); };
    int rows_set[TILE_SIZE];
    int top = TILE_SIZE, bottom = 0;
    bool solid = true;
    for (int r = 0; r < TILE_SIZE; ++r) {
        int x = 0, set = 0;
        for (;;) {
            if (p >= end) return false;
            const Code c = *p++;
            if (c == eol) break;
            if (c > 0) {
                if (c > TILE_SIZE - x || c > end - p) return false;
                for (int k = 0; k < c; ++k) {
                    const Pixel v = Pixel(p[k]);
                    // At depth 24 only the low three bytes are drawn.
                    if ((Bytes == 3 ? v & 0xFFFFFF : v) == Pixel(eol)) return false;
                    put(r, x + k, v);
                }
                p += c;
                x += c;
                set += c;
            } else {
                if (-long(c) > TILE_SIZE - x) return false;
                for (int k = 0; k < -c; ++k) put(r, x + k, Pixel(eol));
                x -= c;
            }
        }
        if (x != TILE_SIZE) return false;
        if (Bytes == 3) {
            uint16_t set = 0;
            for (int k = 0; k < TILE_SIZE; ++k) {
                uint32_t v = 0;
                std::memcpy(&v, out + (r * TILE_SIZE + k) * 3, 3);
                if (v != MASK_COLOR_24) set = uint16_t(set | 1u << k);
            }
            std::memcpy(out + TILE_BLOCK_MASKS_24 + 2 * r, &set, 2);
        }
        if (set > 0) {
            if (r < top) top = r;
            bottom = r + 1;
        }
        rows_set[r] = set;
        if (set == TILE_SIZE) e.solid_rows = uint16_t(e.solid_rows | 1u << r);
    }
    if (top > bottom) top = bottom = 0;
    // Solid: every row from the first set one to the last is set whole.
    for (int r = top; r < bottom; ++r)
        if (rows_set[r] != TILE_SIZE) solid = false;
    e.top = uint8_t(top);
    e.bottom = uint8_t(bottom);
    e.solid = solid;
    return p == end;
}

}  // namespace

void forget_tile_cache() {
    for (CachedTile& e : tile_cache) e = CachedTile{};
    storage.clear();
    storage.shrink_to_fit();
    blocks = nullptr;
}

void build_tile_cache() {
    forget_tile_cache();
    storage.assign(size_t(TILE_COUNT) * PIXELS * 4 + LINE, 0);
    blocks = storage.data() + (LINE - reinterpret_cast<uintptr_t>(storage.data()) % LINE) % LINE;
    for (int k = 0; k < TILE_COUNT; ++k) {
        const RLE_SPRITE* s = tile_sprites[k];
        if (!s || s->w != TILE_SIZE || s->h != TILE_SIZE) continue;
        uint8_t* out = blocks + size_t(k) * PIXELS * 4;
        CachedTile e;
        bool ok = false;
        switch (s->color_depth) {
        case 15: ok = decode<int16_t>(s, int16_t(MASK_COLOR_15), out, e); break;
        case 16: ok = decode<int16_t>(s, int16_t(MASK_COLOR_16), out, e); break;
        case 24: ok = decode<int32_t, 3>(s, int32_t(MASK_COLOR_24), out, e); break;
        case 32: ok = decode<int32_t>(s, int32_t(MASK_COLOR_32), out, e); break;
        default: break;
        }
        if (!ok) continue;
        e.sprite = s;
        e.pixels = out;
        e.depth = s->color_depth;
        tile_cache[k] = e;
    }
}

