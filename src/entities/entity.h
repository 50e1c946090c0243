// The entity table: the hero, the characters and the monsters of the map.
#pragma once

#include <cstdint>
#include <string>

#include "base/rect.h"
#include "base/state.h"

// The collision box in world pixels.
inline Rect entity_box(const Entity& e) { return rect_at(e.x, e.y, e.w, e.h); }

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
// Every slot's record released and the table empty, at shutdown.
void release_entities();
// The magic pointer's monster (a slot of the table).
void aim_at(uint8_t slot);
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
