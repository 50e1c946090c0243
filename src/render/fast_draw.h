// Drawing into memory bitmaps without the library's cost per call: the same
// pixels as clear_bitmap, draw_rle_sprite, draw_trans_rle_sprite and
// masked_blit, with the checks made once per frame instead of once per draw.
// Anything the fast routines do not know (video bitmaps, depth 8, a sprite
// of another depth, a blender other than the translucent one) goes to the
// library unchanged.
#pragma once

#include <cstdint>

struct BITMAP;
struct RLE_SPRITE;

// Who paints: our routines where they apply, or the library everywhere
// (tests compare the two).
enum DrawPath : uint8_t { DrawFast, DrawLibrary };
extern DrawPath draw_path;
// 32-byte vectors (AVX2) when the processor has them; tests may turn them
// off to run the 16-byte bodies.
extern bool draw_wide_vectors;

// A bitmap made ready for a run of draws. Valid while nothing changes the
// bitmap's clipping, its depth or the blender.
struct Canvas {
    BITMAP* bmp = nullptr;
    uint8_t** line = nullptr;   // the bitmap's rows
    int depth = 0;              // 15, 16, 24 or 32 when fast
    bool fast = false;          // our routines draw into it
    int trans_factor = -1;      // the translucent blender's weight; -1: the library blends
    int cl = 0, ct = 0;         // clip rectangle: left and top inclusive,
    int cr = 0, cb = 0;         // right and bottom exclusive
};

Canvas make_canvas(BITMAP* bmp);

void canvas_clear(const Canvas& c);
// Colour 0 over pixels x0 .. x1 - 1 of row y, inside the clip rectangle.
// Fast canvases only.
void canvas_clear_span(const Canvas& c, int y, int x0, int x1);

void canvas_rle(const Canvas& c, const RLE_SPRITE* s, int x, int y);
void canvas_trans_rle(const Canvas& c, const RLE_SPRITE* s, int x, int y);

void canvas_masked(const Canvas& c, BITMAP* src, int sx, int sy, int dx, int dy, int w, int h);

// Every pixel of the sprite is set, so that on this canvas canvas_rle paints
// the sprite's whole rectangle (clipped) and nothing drawn there before shows.
bool canvas_covers(const Canvas& c, const RLE_SPRITE* s);
// canvas_rle for a sprite canvas_covers has accepted: rows copied whole.
void canvas_opaque_rle(const Canvas& c, const RLE_SPRITE* s, int x, int y);

// Tiles as blocks of 16 x 16 pixels in the canvas's format (3 bytes a pixel
// at depth 24, the row masks after them), rows 16 pixels apart: copied
// whole, copied where they are not the mask colour, or blended there as
// draw_trans_rle_sprite blends.
constexpr int TILE_BLOCK_SIZE = 16;
// A 3-byte block is followed by 16 row masks (uint16, bit k: pixel k is set).
constexpr int TILE_BLOCK_MASKS_24 = TILE_BLOCK_SIZE * TILE_BLOCK_SIZE * 3;
enum BlockKind : uint8_t { BlockOpaque, BlockMasked, BlockTrans };
struct TileDraw {
    const uint8_t* pixels;
    int x, y;
    BlockKind kind;
    uint8_t top, bottom;   // rows drawn: top .. bottom - 1 ...
    uint16_t skip;         // ... except those with their bit set here
};
// Whether canvas_tiles can draw on c (translucent tiles or not): fast
// canvases, with the translucent blender for those.
inline bool canvas_takes_tiles(const Canvas& c, bool trans) {
    return c.fast && (!trans || c.trans_factor >= 0);
}
// Draws the tiles in their order, each clipped.
void canvas_tiles(const Canvas& c, const TileDraw* tiles, int count);
