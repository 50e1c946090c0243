// The loaded tileset decoded once for the renderer: each 16 x 16 tile as a
// block of pixels in its sprite's format, the mask colour where it is
// transparent. Drawing a block needs no run decoding, so it costs the same
// whatever the tile's shape.
//
// An entry serves only while tile_sprites holds the very sprite it was made
// from. Tile sprites die only through unload_tileset, which forgets the cache
// first; code that fills tile_sprites by other means builds and forgets the
// cache the same way (or leaves it empty: every tile then draws from its
// sprite).
#pragma once

#include <cstdint>

#include "world/tileset.h"

struct CachedTile {
    const RLE_SPRITE* sprite = nullptr;   // made from; none: no entry
    const uint8_t* pixels = nullptr;      // 16 rows of 16 pixels, row after row
    int depth = 0;                        // 15, 16, 24 (3 bytes a pixel) or 32
    uint8_t top = 0, bottom = 0;          // rows outside top .. bottom - 1 are transparent
    bool solid = false;                   // rows top .. bottom - 1 have no transparent pixel
    uint16_t solid_rows = 0;              // bit r: row r has no transparent pixel
    bool covers() const { return solid && top == 0 && bottom == 16; }
};

extern CachedTile tile_cache[TILE_COUNT];

// Decodes every tile_sprites entry that is a well-formed 16 x 16 sprite of
// depth 15, 16, 24 or 32.
void build_tile_cache();
void forget_tile_cache();
// The entry made from `s`, tile_sprites[index], or none.
inline const CachedTile* cached_tile(long index, const RLE_SPRITE* s) {
    if (index < 0 || index >= TILE_COUNT || !s) return nullptr;
    const CachedTile& e = tile_cache[index];
    return e.sprite == s ? &e : nullptr;
}
