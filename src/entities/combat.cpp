#include <allegro.h>

#include "entities/combat.h"

#include <cstdio>

#include "platform/i_system.h"
#include "base/state.h"
#include "base/rng.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "world/sprites.h"

namespace {

constexpr int MAGIC_COST = 2;
constexpr int MENU_PAUSE_MS = 100;
constexpr uint8_t DAMAGE_FRAMES = 20;
constexpr uint8_t MAGIC_FRAMES = 12;
constexpr uint8_t REMAINS_FRAMES = 10;
constexpr uint16_t U16_MAX = 65535;

bool live_monster(int i) {
    return i >= 0 && i < entity_count && entities[i].kind == Monster && entities[i].data;
}

// The first monster slot after `from`, wrapping past the last live slot to
// slot 0 and ending on `from` itself; -1 when no slot holds a monster.
// A `from` outside the live slots starts the search at slot 0.
int next_monster_slot(int from) {
    int n = entity_count;
    int start = (from >= 0 && from < n) ? from : n - 1;
    for (int k = 1; k <= n; ++k) {
        int j = (start + k) % n;
        if (live_monster(j)) return j;
    }
    return -1;
}

int previous_monster_slot(int from) {
    int n = entity_count;
    int start = (from >= 0 && from < n) ? from : 0;
    for (int k = 1; k <= n; ++k) {
        int j = ((start - k) % n + n) % n;
        if (live_monster(j)) return j;
    }
    return -1;
}

// Experience and thresholds stop at the top of their 16 bits rather than
// wrapping to a small number that every kill would pass.
uint16_t add_saturated(uint16_t a, uint32_t b) {
    uint32_t sum = (uint32_t)a + b;
    return sum > U16_MAX ? U16_MAX : (uint16_t)sum;
}

void show_number(const Entity& e, int value) {
    char text[12];
    std::snprintf(text, sizeof text, "%d", value);
    add_floating_text(nullptr, e.x, e.y, DAMAGE_FRAMES, text, 0);
}

void freeze(uint8_t i, int recovery) {
    Entity& e = entities[i];
    e.state = Struck;
    e.frame = 0;
    hit_recovery[i] = (uint8_t)recovery;
}

void apply_weapon_hit(uint8_t i) {
    Entity& e = entities[i];
    MonsterStats* m = monster_stats(e);
    const PlayerStats* p = hero_stats();
    int base = (int)p->attack - (int)m->defence;
    double damage = base * (8 + rng_roll(5)) / 10.0;
    if (damage < 0) damage = 0;
    // The integer part of what is left: a fractional hit costs the next
    // whole point.
    double left = m->hp - damage;
    m->hp = left > 0 ? (uint16_t)left : 0;
    show_number(e, (int)damage);
    freeze(i, 12 + rng_roll(10));
}

void gain_experience(const MonsterStats* m) {
    PlayerStats* p = hero_stats();
    p->exp = add_saturated(p->exp, m->exp & MONSTER_EXP_COUNTED);
    // One level per kill at most. A threshold that doubling cannot raise
    // (stuck at the top of its 16 bits) would be passed by every kill, even
    // one worth nothing: levelling ends there, as it does at the top level.
    if (p->exp < p->next_level_exp) return;
    uint16_t next = add_saturated(p->next_level_exp, p->next_level_exp);
    if (next == p->next_level_exp || p->level == U16_MAX) return;
    p->level++;
    p->next_level_exp = next;
    apply_level_gains(p);
    char text[32];
    std::snprintf(text, sizeof text, "Reached level %u", (unsigned)p->level);
    show_banner(text);
}

void kill_monster(uint8_t i) {
    Entity& e = entities[i];
    add_floating_text(skeleton_bitmap, e.x, e.y + 10, REMAINS_FRAMES, "", 0);
    gain_experience(monster_stats(e));
    give_kill_gold(e);
    bool was_target = menu_state == MenuTarget && target_index == i;
    remove_entity(i);
    if (!was_target) return;
    // The pointer must not rest on whatever took the dead monster's slot.
    int next = next_monster_slot(i);
    if (next < 0) set_menu(MenuWalking);
    else target_index = (uint8_t)next;
}

void cast_magic() {
    PlayerStats* p = hero_stats();
    if (p->mp < MAGIC_COST) return;   // the pointer stays open
    if (!live_monster(target_index)) {
        int next = next_monster_slot(target_index);
        if (next < 0) set_menu(MenuWalking);
        else target_index = (uint8_t)next;
        i_pause(MENU_PAUSE_MS);
        return;
    }
    uint8_t i = target_index;
    Entity& t = entities[i];
    MonsterStats* m = monster_stats(t);
    p->mp = (uint16_t)(p->mp - MAGIC_COST);
    add_floating_text(magic_sheet, t.x - 30, t.y - 10, MAGIC_FRAMES, "", 0);
    p->magic_gauge = 0;
    set_menu(MenuWalking);
    int damage = 10 * (8 + rng_roll(5)) / 10;
    m->hp = m->hp - damage > 0 ? (uint16_t)(m->hp - damage) : 0;
    show_number(t, damage);
    freeze(i, 20 + rng_roll(10));
    i_pause(MENU_PAUSE_MS);
}

void move_pointer(int slot) {
    if (monster_count > 0 && slot >= 0) target_index = (uint8_t)slot;
    else set_menu(MenuWalking);
    i_pause(MENU_PAUSE_MS);
}

}  // namespace

bool weapon_hit_test(int x0, int x1, int y0, int y1) {
    const Entity& h = hero();
    const RLE_SPRITE* weapon = player_sprite(h.state + h.frame, h.dir);
    if (!weapon) return false;
    int hx = h.x - h.draw_dx, hy = h.y - h.draw_dy;
    for (int i = 0; i < entity_count; ++i) {
        const Entity& e = entities[i];
        if (e.kind != Monster || e.state == Struck) continue;
        const MonsterStats* m = monster_stats(e);
        if (!m) continue;
        const RLE_SPRITE* body = monster_sprite(m->sprite, e.state + e.frame, e.dir);
        if (!body) continue;
        if (sprite_overlap(weapon, hx, hy, body, e.x - e.draw_dx, e.y - e.draw_dy, x0, x1, y0, y1)) {
            apply_weapon_hit((uint8_t)i);
            return true;
        }
    }
    return false;
}

void target_pointer_keys() {
    if (i_key_repeats(KEY_RIGHT, CURSOR_REPEAT_DELAY_MS)) {
        move_pointer(monster_count > 0 ? next_monster_slot(target_index) : -1);
    } else if (i_key_repeats(KEY_LEFT, CURSOR_REPEAT_DELAY_MS)) {
        move_pointer(monster_count > 0 ? previous_monster_slot(target_index) : -1);
    } else if (i_key_pressed(KEY_Z)) {
        cast_magic();
    } else if (i_key_pressed(KEY_A)) {
        set_menu(MenuWalking);
        i_pause(MENU_PAUSE_MS);
    }
}

void resolve_hits() {
    for (int i = 0; i < entity_count; ++i) {
        Entity& e = entities[i];
        if (e.kind != Monster || e.state != Struck) continue;
        if (hit_recovery[i] == 0) {
            const MonsterStats* m = monster_stats(e);
            if (m && m->hp != 0) {
                e.state = Stand;
                hit_recovery[i] = HIT_RECOVERY_IDLE;
            } else if (m) {
                // The entity moved into slot i waits for the next pass.
                kill_monster((uint8_t)i);
            }
        } else if (hit_recovery[i] < HIT_RECOVERY_IDLE) {
            hit_recovery[i]--;
        }
    }
    sort_entities();
}
