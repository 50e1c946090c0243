#include <allegro.h>

#include "entities/combat.h"

#include <algorithm>
#include <cstdio>
#include <vector>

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

// The magic pointer's monsters, by their records (slots move as the table
// sorts itself every pass), in the order fixed when it opened, and the one
// it points at. Records are only compared, never read: a killed monster
// leaves the list before its record is freed.
std::vector<const void*> pointer_order;
size_t pointer_at = 0;

int slot_of(const void* record) {
    for (int i = 0; i < entity_count; ++i)
        if (live_monster(i) && entities[i].data == record) return i;
    return -1;
}

// Points at entry `at` (wrapping) of the list, or closes the pointer on an
// empty one.
void point_at(size_t at) {
    for (size_t k = 0; k < pointer_order.size(); ++k)
        if (slot_of(pointer_order[k]) < 0) pointer_order.erase(pointer_order.begin() + (long)k--);
    if (pointer_order.empty()) {
        set_menu(MenuWalking);
        return;
    }
    pointer_at = at % pointer_order.size();
    target_index = (uint8_t)slot_of(pointer_order[pointer_at]);
}

bool on_screen(const Entity& e) {
    return e.x + e.w > camera_x && e.x < camera_x + VIEW_W && e.y + e.h > camera_y && e.y < camera_y + VIEW_H;
}

long long centre_distance2(const Entity& a, const Entity& b) {
    long long dx = (2LL * a.x + a.w) - (2LL * b.x + b.w);
    long long dy = (2LL * a.y + a.h) - (2LL * b.y + b.h);
    return dx * dx + dy * dy;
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
    size_t at = pointer_at;
    for (size_t k = 0; k < pointer_order.size(); ++k)
        if (pointer_order[k] == e.data) {
            pointer_order.erase(pointer_order.begin() + (long)k);
            if (k < at) --at;
            break;
        }
    remove_entity(i);
    // The pointer stays on its monster, in its slot now; when the dead one
    // was that monster, it goes on to the next of the list rather than rest
    // on whatever took the slot.
    if (menu_state == MenuTarget) point_at(at);
}

void cast_magic() {
    PlayerStats* p = hero_stats();
    if (p->mp < MAGIC_COST) return;   // the pointer stays open
    if (!live_monster(target_index)) {
        point_at(pointer_at);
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

// One step right (+1) or left (-1) round the list.
void move_pointer(int step) {
    size_t n = pointer_order.size();
    point_at(step > 0 ? pointer_at + 1 : pointer_at + n - 1);
    i_pause(MENU_PAUSE_MS);
}

}  // namespace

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

bool open_pointer_on_screen() {
    pointer_order.clear();
    std::vector<int> seen;
    for (int i = 0; i < entity_count; ++i)
        if (live_monster(i) && on_screen(entities[i])) seen.push_back(i);
    if (seen.empty()) return false;
    std::stable_sort(seen.begin(), seen.end(), [](int a, int b) {
        const Entity &p = entities[a], &q = entities[b];
        return p.x != q.x ? p.x < q.x : p.y < q.y;
    });
    const Entity& h = hero();
    size_t nearest = 0;
    for (size_t k = 0; k < seen.size(); ++k) {
        pointer_order.push_back(entities[seen[k]].data);
        if (centre_distance2(entities[seen[k]], h) < centre_distance2(entities[seen[nearest]], h)) nearest = k;
    }
    set_menu(MenuTarget);
    point_at(nearest);
    return true;
}

void target_pointer_keys() {
    if (i_key_repeats(KEY_RIGHT, CURSOR_REPEAT_DELAY_MS)) {
        move_pointer(1);
    } else if (i_key_repeats(KEY_LEFT, CURSOR_REPEAT_DELAY_MS)) {
        move_pointer(-1);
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
