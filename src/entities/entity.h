// The entity table: the hero, the characters and the monsters of the map.
#pragma once

#include <cstdint>
#include <string>

constexpr int ENTITY_CAPACITY = 33;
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

extern Entity entities[ENTITY_CAPACITY];
extern uint8_t entity_count;    // live slots are 0 .. entity_count - 1
extern uint8_t player_index;
extern uint8_t target_index;
extern uint8_t party_count;
extern uint8_t npc_count;
extern uint8_t monster_count;
extern uint8_t hit_recovery[ENTITY_CAPACITY];

void reset_entities();
PlayerStats* new_player_stats(uint16_t hp, uint16_t mp, uint16_t attack, uint16_t defence);
NpcInfo* new_npc_info(uint8_t sprite, const char* text_file);
MonsterStats* new_monster_stats(uint8_t sprite);
bool npc_wanders(const NpcInfo* info);
void recount_entities();
void remove_entity(uint8_t i);
void sort_entities();
// Releases the record of a slot (by its kind) and marks the slot free.
void release_entity_record(Entity& e);
// The table's invariants: counts add up, exactly one hero named by
// player_index, target_index inside the table, every live slot with its
// record kind.
// Returns false and says why when one is broken.
bool entity_table_consistent(std::string& why);

inline PlayerStats* player_stats(const Entity& e) { return static_cast<PlayerStats*>(e.data); }
inline NpcInfo* npc_info(const Entity& e) { return static_cast<NpcInfo*>(e.data); }
inline MonsterStats* monster_stats(const Entity& e) { return static_cast<MonsterStats*>(e.data); }
inline Entity& hero() { return entities[player_index]; }
inline PlayerStats* hero_stats() { return player_stats(entities[player_index]); }
