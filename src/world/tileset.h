// Tilesets: 600 tiles of 16 x 16 cut from one 160 x 960 sheet.
#pragma once

#include <cstdint>
#include <string>

#include "base/records.h"
#include "base/sizes.h"

struct BITMAP;
struct RLE_SPRITE;

// The sheet: tiles row by row, ten to a row.
constexpr int TILESET_COLUMNS = 10;
constexpr int TILESET_ROWS = TILE_COUNT / TILESET_COLUMNS;
constexpr int TILESET_SHEET_W = TILESET_COLUMNS * TILE_SIZE;
constexpr int TILESET_SHEET_H = TILESET_ROWS * TILE_SIZE;

// A stored tile of an animated group steps through this many frames, one
// sheet row (10 tiles) apart.
constexpr int TILE_ANIM_FRAMES = 4;
bool tile_is_animated(int t);

void load_tileset(const char* name);
// Cuts `sheet` into the tile table. Squares outside a small sheet are colour
// 0, as the game has them, or with `outside_clear` the mask colour, drawing
// nothing, as Tiled shows them. False when memory runs out.
bool cut_tileset(BITMAP* sheet, bool outside_clear = false);
void unload_tileset();
// The sheet `name` again, for a maker's game: the tiles change only when it
// can be read and is 160 x 960; otherwise false with `err` naming the file
// and the fault, and the old tiles stay.
bool reload_tileset(const char* name, std::string& err);
// What to add to the tile number of map cell (col, row) on `layer` for the
// current animation phase; tile_anim_offset asks the same of view cell
// (view_col, view_row).
uint8_t cell_anim_offset(int col, int row, uint8_t layer);
uint8_t tile_anim_offset(uint8_t view_col, uint8_t view_row, uint8_t layer);
