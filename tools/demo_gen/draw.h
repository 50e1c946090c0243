// Drawing helpers shared by the demo quest's pictures: one small palette,
// a deterministic noise source and an outline pass that gives every sprite
// the same dark edge.
#pragma once

#include <cstdint>
#include <string>

struct BITMAP;

// Palette entries as 0xRRGGBB; three tones per material.
namespace pal {
constexpr uint32_t MAGENTA = 0xFF00FF;
constexpr uint32_t OUTLINE = 0x181425;
constexpr uint32_t BLACK = 0x0C0A12;
constexpr uint32_t WHITE = 0xF4F4EC;
constexpr uint32_t GRASS_D = 0x346524, GRASS_M = 0x549434, GRASS_L = 0x88C448;
constexpr uint32_t DIRT_D = 0x7A5030, DIRT_M = 0xA87844, DIRT_L = 0xCCA064;
constexpr uint32_t WATER_D = 0x20409A, WATER_M = 0x3068C4, WATER_L = 0x78B0E8;
constexpr uint32_t FOAM = 0xDCF0FF;
constexpr uint32_t SHALLOW_D = 0x3C84B8, SHALLOW_M = 0x58A0D2, SHALLOW_L = 0x9CD0EC;
constexpr uint32_t STONE_D = 0x484858, STONE_M = 0x787888, STONE_L = 0xB0B0BC;
constexpr uint32_t WOOD_D = 0x58341C, WOOD_M = 0x8C582C, WOOD_L = 0xBC8448;
constexpr uint32_t ROOF_D = 0x782024, ROOF_M = 0xB03830, ROOF_L = 0xDC6850;
constexpr uint32_t WALL_D = 0xB4A080, WALL_M = 0xE0D0B0, WALL_L = 0xF4ECD8;
constexpr uint32_t LEAF_D = 0x1C4C28, LEAF_M = 0x347C38, LEAF_L = 0x64AC50;
// Bushes: olive, far from the slimes' bright greens.
constexpr uint32_t BUSH_D = 0x34401C, BUSH_M = 0x5C6428, BUSH_L = 0x94903C;
constexpr uint32_t TEAL_D = 0x185858, TEAL_M = 0x288C84, TEAL_L = 0x60C0B0;
constexpr uint32_t ORANGE_D = 0x8C4814, ORANGE_M = 0xC87428, ORANGE_L = 0xECA458;
constexpr uint32_t SKIN_D = 0xC8946C, SKIN_M = 0xF0C498;
constexpr uint32_t BLUE_D = 0x24447C, BLUE_M = 0x3058B0, BLUE_L = 0x5888D8;
constexpr uint32_t RED_D = 0x8C1C24, RED_M = 0xD03838, RED_L = 0xF07860;
constexpr uint32_t GREEN_D = 0x1C6430, GREEN_M = 0x30A048, GREEN_L = 0x78D870;
constexpr uint32_t GOLD_D = 0xA07018, GOLD_M = 0xE0B030, GOLD_L = 0xF8E078;
constexpr uint32_t PURPLE_D = 0x4C2870, PURPLE_M = 0x7848A8, PURPLE_L = 0xA878D8;
constexpr uint32_t GREY_D = 0x606070, GREY_M = 0x9C9CAC, GREY_L = 0xD4D4DC;
constexpr uint32_t HAIR_BROWN = 0x684020, HAIR_BLOND = 0xE0C060, HAIR_GREY = 0xC8C8D0;
constexpr uint32_t STEEL_D = 0x8890A8, STEEL_L = 0xE0E8F4;
constexpr uint32_t UI_D = 0x141C48, UI_M = 0x24307C, UI_L = 0x8CA8F0;
}  // namespace pal

// Allegro colour of the current depth for 0xRRGGBB.
int col(uint32_t rgb);
// A bitmap of the current depth cleared to magenta.
BITMAP* new_sheet(int w, int h);
bool is_clear(BITMAP* b, int x, int y);  // magenta or outside
// Paints OUTLINE on every clear pixel that touches (4-neighbour) a drawn
// pixel inside the rectangle; drawn pixels are never changed.
void outline(BITMAP* b, int x0, int y0, int w, int h, uint32_t rgb = pal::OUTLINE);
void px(BITMAP* b, int x, int y, uint32_t rgb);
void rect(BITMAP* b, int x0, int y0, int x1, int y1, uint32_t rgb);  // filled, inclusive
void disc(BITMAP* b, int cx, int cy, int r, uint32_t rgb);
void oval(BITMAP* b, int cx, int cy, int rx, int ry, uint32_t rgb);
void seg(BITMAP* b, int x0, int y0, int x1, int y1, uint32_t rgb);
// Saves as BMP; false on failure (the caller reports it).
bool save_picture(BITMAP* b, const std::string& path);

// Deterministic noise: the same (seed, x, y) always gives the same value.
uint32_t hash3(uint32_t seed, int x, int y);
