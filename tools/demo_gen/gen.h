// The demo quest's generators. Each returns false after printing what
// failed; `out` is the quest folder (ending in '/').
#pragma once

#include <string>

// Tile numbers of Tilesets/Village.bmp that the maps use (docs/tiled.md
// lists the whole sheet).
namespace tile {
constexpr int GRASS = 0, GRASS_TUFTS = 1, GRASS_YELLOW = 2, GRASS_RED = 3, GRASS_DARK = 4,
              GRASS_PEBBLES = 5, TALL_GRASS = 6, SAND = 7, COBBLE = 8, VOID = 9;
constexpr int DIRT = 10, BRIDGE_H = 11, BRIDGE_V = 12, FLOOR = 13, RUG = 14, STONE_FLOOR = 15,
              EXIT_MAT = 16;
constexpr int PATH = 20;  // + mask of path neighbours: 1 north, 2 east, 4 south, 8 west
constexpr int BOULDER = 40, ROCK = 41, BUSH = 42, FENCE_H = 43, FENCE_V = 44, SIGN = 45,
              BARREL = 46, CRATE = 47, FLOWER_POT = 48, STUMP = 49;
constexpr int TRUNK_L = 50, TRUNK_R = 51, TRUNK_SMALL = 52, STONE_WALL = 53, STONE_WALL_TOP = 54;
constexpr int DOOR_UPPER = 60, DOOR_UPPER_OPEN = 61, ROOF_L = 62, ROOF_M = 63, ROOF_R = 64,
              CHIMNEY = 65;
constexpr int DOOR_LOWER = 70, DOOR_LOWER_OPEN = 71, EAVES_L = 72, EAVES_M = 73, EAVES_R = 74;
constexpr int WALL_UL = 80, WALL_WINDOW = 81, WALL_UR = 82, WALL_U = 83;
constexpr int WALL_LL = 90, WALL_L = 91, WALL_LR = 92, WALL_SHOP_SIGN = 93;
constexpr int IN_WALL_TOP = 100, IN_WALL_SHELF = 101, IN_WALL_WINDOW = 102, IN_WALL = 103,
              IN_SIDE_L = 104, IN_SIDE_R = 105, IN_FRONT = 106, IN_CORNER_L = 107,
              IN_CORNER_R = 108;
constexpr int COUNTER_L = 110, COUNTER_M = 111, COUNTER_R = 112, TABLE = 113, CHAIR = 114,
              BED_HEAD = 115, BED_FOOT = 116, FIREPLACE = 117, POT_SHELF = 118;
// Animated groups: frames one sheet row (10 tiles) apart.
// Only in Tilesets/Dungeon.bmp, the village's sheet with the cellar's tiles.
constexpr int CELLAR_FLOOR = 120, CELLAR_FLOOR_CRACKED = 121, CELLAR_WALL = 122, CELLAR_TOP = 123,
              CELLAR_TORCH = 124, BONES = 125;
constexpr int DEEP = 160;  // + 1..8: edges toward shallows N, S, W, E, NW, NE, SW, SE
constexpr int RUNE = 169;  // glowing teleport stone
constexpr int SHALLOW = 360;  // + 1..8: grass banks N, S, W, E, NW, NE, SW, SE
constexpr int REEDS = 369;
constexpr int CANOPY_TL = 560, CANOPY_TR = 561, CANOPY_BL = 562, CANOPY_BR = 563,
              CANOPY_SMALL = 564;
}  // namespace tile

bool make_tileset(const std::string& out);     // Tilesets/Village.bmp
bool make_player_set(const std::string& out);  // Playersets/KestorSword.bmp, KestorPortrait.bmp
bool make_char_set(const std::string& out);    // Charsets/Villagers.bmp
bool make_monster_set(const std::string& out); // Monstersets/Field.bmp
// The playable quest's own pieces.
bool make_dungeon_tileset(const std::string& out);      // Tilesets/Dungeon.bmp
bool make_dungeon_monster_set(const std::string& out);  // Monstersets/Dungeon.bmp
bool make_gold_font(const std::string& out);            // RedSmallFont.bmp with '+' and gold
bool make_interface(const std::string& out);   // Graphic/*, Dialogsets, Magicsets
bool make_fonts(const std::string& out);       // Graphic/Fonts/*
bool make_music(const std::string& out);       // Musics/*.mid
