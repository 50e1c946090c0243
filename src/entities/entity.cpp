/*
 * Keeps the entity table: sets it up with a fresh hero, removes dead monsters, orders the slots by
 * depth and checks that the whole agrees. Live slots are packed from 0 to entity_count - 1, and
 * each owns its data record, whose type follows from kind. A removal or a sort moves entities
 * between slots, so player_index, target_index and hit_recovery must move with them.
 */
#include "entities/entity.h"

#include <cstring>
#include <utility>

#include "entities/quest_rules.h"

PlayerStats* new_player_stats(uint16_t hp, uint16_t mp, uint16_t attack, uint16_t defence) {
    PlayerStats* s = new PlayerStats{};
    s->hp = s->max_hp = hp;
    s->mp = s->max_mp = mp;
    s->attack = attack;
    s->defence = defence;
    s->weapon_gauge = 4;
    s->magic_gauge = 4;
    s->level = 1;
    s->exp = 0;
    // The first level-up comes at 10 experience; gain_experience then doubles the threshold to 20,
    // 40 and so on.
    s->next_level_exp = 10;
    s->gold = 0;
    return s;
}

NpcInfo* new_npc_info(uint8_t sprite, const char* text_file) {
    NpcInfo* n = new NpcInfo{};
    n->sprite = sprite;
    // The copy stops one byte short of the field, and the record starts zeroed, so a name that is
    // too long is cut but still terminated.
    std::strncpy(n->text_file, text_file ? text_file : "", sizeof n->text_file - 1);
    n->flags = 0;
    return n;
}

MonsterStats* new_monster_stats(uint8_t sprite) {
    MonsterStats* m = new MonsterStats{};
    m->sprite = sprite;
    return m;
}

bool npc_wanders(const NpcInfo* info) { return info && (info->flags & 1); }

// kind picks the type to delete, because data is an untyped pointer; it must still match the
// record when this runs.
void release_entity_record(Entity& e) {
    switch (e.kind) {
    case Hero: delete player_stats(e); break;
    case Character: delete npc_info(e); break;
    case Monster: delete monster_stats(e); break;
    default: break;
    }
    e.data = nullptr;
    e.kind = Free;
}

// Old records are released before the slots are overwritten, or they would leak. The hero's
// numbers come from quest_rules, so those must be loaded first.
void reset_entities() {
    for (Entity& e : entities) {
        if (e.data) release_entity_record(e);
        e = Entity{};
        e.kind = Free;
    }
    Entity& h = entities[0];
    h.x = 192;
    h.y = 192;
    h.w = HERO_BOX_W;
    h.h = HERO_BOX_H;
    h.draw_dx = 34;
    h.draw_dy = 48;
    h.dir = Down;
    h.state = Stand;
    h.frame = 0;
    h.kind = Hero;
    h.data = new_quest_hero();
    entity_count = 1;
    party_count = 1;
    npc_count = 0;
    monster_count = 0;
}

void recount_entities() {
    entity_count = (uint8_t)(party_count + npc_count + monster_count);
}

// For monsters only, since monster_count is what drops. The last live slot fills the hole: with 5
// entities, removing slot 1 moves slot 4 there and leaves 4. That breaks the depth order until
// sort_entities runs again.
void remove_entity(uint8_t i) {
    if (entity_count == 0 || i >= entity_count) return;
    uint8_t last = (uint8_t)(entity_count - 1);
    release_entity_record(entities[i]);
    if (i < last) {
        entities[i] = entities[last];
        hit_recovery[i] = hit_recovery[last];
    }
    // The vacated last slot is no longer live; it must not keep a second
    // pointer to the record that moved.
    entities[last].data = nullptr;
    entities[last].kind = Free;
    // An index that named the moved entity follows it to its new slot.
    if (player_index == last) player_index = i;
    if (target_index == last) target_index = i;
    monster_count--;
    entity_count--;
}

namespace {
// The bottom pixel row of the box: y 100 with height 16 gives 115.
int depth(const Entity& e) { return e.y + e.h - 1; }
}

// Bubble sort by depth, smallest first. Equal depths are not swapped, which keeps their order
// steady from pass to pass and lets the loop end.
void sort_entities() {
    bool swapped = true;
    while (swapped && entity_count > 1) {
        swapped = false;
        for (int i = 0; i + 1 < entity_count; ++i) {
            if (depth(entities[i]) <= depth(entities[i + 1])) continue;
            std::swap(entities[i], entities[i + 1]);
            std::swap(hit_recovery[i], hit_recovery[i + 1]);
            if (target_index == i) target_index = (uint8_t)(i + 1);
            else if (target_index == i + 1) target_index = (uint8_t)i;
            if (player_index == i) player_index = (uint8_t)(i + 1);
            else if (player_index == i + 1) player_index = (uint8_t)i;
            swapped = true;
        }
    }
}

// The order of the checks matters: the first one bounds entity_count, so the loop stays inside the
// table, and player_index is compared with the count before it is used as an index. why is written
// only on failure.
bool entity_table_consistent(std::string& why) {
    if (entity_count != party_count + npc_count + monster_count || entity_count > ENTITY_CAPACITY) {
        why = "entity_count " + std::to_string(entity_count) + " is not " + std::to_string(party_count) +
              " + " + std::to_string(npc_count) + " + " + std::to_string(monster_count);
        return false;
    }
    int heroes = 0, npcs = 0, monsters = 0;
    for (int i = 0; i < entity_count; ++i) {
        const Entity& e = entities[i];
        if (e.kind > Monster || !e.data) {
            why = "live slot " + std::to_string(i) + " has kind " + std::to_string(e.kind) +
                  (e.data ? "" : " and no record");
            return false;
        }
        heroes += e.kind == Hero;
        npcs += e.kind == Character;
        monsters += e.kind == Monster;
    }
    if (heroes != 1 || player_index >= entity_count || entities[player_index].kind != Hero) {
        why = std::to_string(heroes) + " heroes; player_index " + std::to_string(player_index);
        return false;
    }
    if (npcs != npc_count || monsters != monster_count) {
        why = "counted " + std::to_string(npcs) + " characters and " + std::to_string(monsters) + " monsters";
        return false;
    }
    // Outside the target pointer the index may name the slot a dead monster
    // left: the pointer reopens on a live monster, and F2 only shows its
    // animation where that slot's entity last stood.
    if (target_index >= ENTITY_CAPACITY) {
        why = "target_index " + std::to_string(target_index) + " is past the table";
        return false;
    }
    return true;
}

void release_entities() {
    for (int i = 0; i < entity_count; ++i)
        if (entities[i].data) release_entity_record(entities[i]);
    entity_count = 0;
}

void aim_at(uint8_t slot) { target_index = slot; }
