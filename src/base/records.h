// The plain records of the shared state and the table sizes they need: the
// entity table, the map grid, the floating texts and the sprite tables.
// Plain data only, so every folder can hold them without pulling in code.
#pragma once

#include <cstdint>

struct BITMAP;

// ---------------------------------------------------------------------------
// The entity table

constexpr int ENTITY_CAPACITY = 33;
// The hero's slot is fixed: a map's characters and monsters share the rest.
constexpr int MAP_FIGURE_CAPACITY = ENTITY_CAPACITY - 1;
// Collision boxes: the hero's, and every character's and monster's.
constexpr int HERO_BOX_W = 12, HERO_BOX_H = 4;
constexpr int FIGURE_BOX_W = 12, FIGURE_BOX_H = 8;
constexpr int INVENTORY_SLOTS = 20;
constexpr uint8_t HIT_RECOVERY_IDLE = 255;

enum Direction : uint8_t { Down = 0, Left = 1, Up = 2, Right = 3 };
enum EntityKind : uint8_t { Hero = 0, Character = 1, Monster = 2, Free = 255 };
enum EntityState : uint8_t {
    Stand = 0, Walk = 1, WalkAlt = 5, Attack = 7, Struck = 9, Run = 11
};

struct Entity {
    uint16_t x;        // left edge of the collision box, world pixels
    uint16_t y;        // top edge of the collision box
    uint8_t w;         // box width
    uint8_t h;         // box height; y + h - 1 is the depth
    uint8_t draw_dx;   // sprite drawn at x - draw_dx
    uint8_t draw_dy;   // sprite drawn at y - draw_dy
    uint8_t dir;       // Direction
    uint8_t state;     // EntityState, also the first sprite row of its animation
    uint8_t frame;     // frame within the state
    uint8_t kind;      // EntityKind
    void* data;        // PlayerStats, NpcInfo or MonsterStats; null when free
};

struct PlayerStats {
    uint16_t hp, mp;
    uint16_t max_hp, max_mp;
    uint16_t attack;
    uint16_t defence;          // kept; no rule reads it
    uint8_t weapon_gauge;      // 0..4, a swing needs 4
    uint8_t magic_gauge;       // 0..4, the target pointer needs 4
    uint8_t item_counts[INVENTORY_SLOTS];   // 0 marks an empty slot
    uint8_t item_ids[INVENTORY_SLOTS];
    uint16_t level;
    uint16_t exp;
    uint16_t next_level_exp;
    uint16_t gold;
};

struct NpcInfo {
    uint8_t sprite;            // character kind: four rows of the character set
    char text_file[80];        // file in ./Texts/ shown when talked to
    uint8_t flags;             // bit 0: wanders
};

// A monster's experience is stored in 32 bits, but a kill counts only these.
constexpr uint32_t MONSTER_EXP_COUNTED = 0xFFFF;

struct MonsterStats {
    uint8_t sprite;            // monster kind: a 10-row block of the monster set
    uint16_t hp;
    uint16_t mp;
    uint16_t max_hp;
    uint16_t max_mp;
    uint32_t exp;              // given to the hero on death (low 16 bits count)
    uint8_t spare_byte;
    uint16_t spare_word;
    uint16_t defence;
    uint8_t move_class;        // collision class with the map
};

// ---------------------------------------------------------------------------
// The map grid

constexpr int MAP_CAPACITY = 255;

enum MapEventType : uint8_t { Warp = 0, Teleport = 1, Door = 2, Sign = 3, Shop = 4 };

struct MapEvent {
    uint8_t type;        // MapEventType
    uint8_t target_x;    // arrival tile
    uint8_t target_y;
    uint8_t trigger;     // how the hero's box must lie on the cell
    char name[80];       // map, text or store file
    uint16_t value;      // a Door's opened lower tile
};

struct MapCell {
    uint16_t layer[3];   // ground, middle, top tile numbers
    uint8_t attribute;   // 0 open; see collision
    MapEvent* event;     // owned by the cell
};

// ---------------------------------------------------------------------------
// Floating texts: damage numbers, one-shot animations and level banners

struct FloatingText {
    BITMAP* sheet;        // animation sheet of `frames` stacked pictures, or null
    int32_t x, y;         // world position
    uint8_t frames;       // life time in float ticks (>= 1)
    uint8_t tick;         // age, stops at frames
    char text[6];         // up to five characters, empty for none
    FloatingText* next;
    uint8_t colour;       // row of the red small font
    bool owns_sheet;      // the banner's bitmap is freed with its node
};

// ---------------------------------------------------------------------------
// Table sizes of the sprite sets, the tileset and the store

constexpr int PLAYER_ROWS = 17;
constexpr int NPC_ROWS = 40;
constexpr int MONSTER_KINDS = 4;
constexpr int MONSTER_ROWS = 10;
constexpr int DIRECTIONS = 4;
constexpr int DIALOG_PIECES = 5 * 3;   // the text-box frame: 5 rows of 3
constexpr int TILE_COUNT = 600;
constexpr int STORE_CAPACITY = 15;
