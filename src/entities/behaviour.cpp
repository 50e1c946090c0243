#include "entities/behaviour.h"

#include <algorithm>

#include "base/rect.h"
#include "base/rng.h"
#include "base/sizes.h"
#include "entities/entity.h"
#include "world/collision.h"
#include "world/map.h"

namespace {

constexpr int STEP = 4;
constexpr int WALK_FRAMES = 4;

// The part of a step towards the map's right or bottom edge that stays on
// the map: a box off the 4-pixel grid ends on the edge, as the hero's run does.
int step_to_edge(int far_edge, int limit) {
    return far_edge + STEP <= limit ? STEP : limit - far_edge;
}

// One 4-pixel step of slot i in direction dir, refused by the map edge or
// another entity. The map's own cells are the caller's test.
bool step_offsets(uint8_t i, uint8_t dir, int& dx, int& dy) {
    const Entity& e = entities[i];
    dx = 0;
    dy = 0;
    bool inside;
    switch (dir) {
    case Down:
        inside = e.y + e.h < get_map_height() * TILE_SIZE;
        dy = step_to_edge(e.y + e.h, get_map_height() * TILE_SIZE);
        break;
    case Left: dx = -STEP; inside = e.x >= STEP; break;
    case Up: dy = -STEP; inside = e.y >= STEP; break;
    case Right:
        inside = e.x + e.w < get_map_width() * TILE_SIZE;
        dx = step_to_edge(e.x + e.w, get_map_width() * TILE_SIZE);
        break;
    default: return false;
    }
    return inside && !entity_blocked(i, dx, dy);
}

bool try_step(uint8_t i, uint8_t dir) {
    int dx, dy;
    if (!step_offsets(i, dir, dx, dy)) return false;
    Entity& e = entities[i];
    e.x = (uint16_t)(e.x + dx);
    e.y = (uint16_t)(e.y + dy);
    return true;
}

int roll_percent() { return rng_roll(100); }
uint8_t roll_direction() { return (uint8_t)rng_roll(4); }

bool map_lets_step(const Entity& e, uint8_t dir) {
    if (e.kind == Monster) {
        const MonsterStats* m = monster_stats(e);
        return map_passable_class(e.x, e.y, e.w, e.h, dir, m ? m->move_class : 0);
    }
    return map_passable(e.x, e.y, e.w, e.h, dir);
}

void character_step(uint8_t i) {
    Entity& e = entities[i];
    if (!npc_wanders(npc_info(e))) return;
    if (roll_percent() <= 60) return;
    if (roll_percent() > 70) e.dir = roll_direction();
    // Facing a wall it turns but does not walk on the spot.
    if (!map_lets_step(e, e.dir)) return;
    if (try_step(i, e.dir)) e.frame++;
    if (e.frame >= WALK_FRAMES) e.frame = 0;
}

void monster_step(uint8_t i) {
    Entity& e = entities[i];
    if (e.state == Struck) return;
    // Every roll is drawn even when the cycle overrides it: the sequence of
    // draws is part of the game's behaviour.
    int go = roll_percent();
    if (e.frame != 0) go = 100;
    if (go <= 60) {
        e.state = Stand;
        return;
    }
    e.state = Walk;
    if (roll_percent() > 90) e.state = WalkAlt;
    int turn = roll_percent();
    if (e.frame != 0) turn = 0;
    if (turn > 70) e.dir = roll_direction();
    if (map_lets_step(e, e.dir)) try_step(i, e.dir);
    // A blocked monster walks on the spot: the cycle always runs its course.
    e.frame++;
    if (e.frame >= WALK_FRAMES) e.frame = 0;
}

}  // namespace

bool entity_blocked(uint8_t i, int dx, int dy) {
    if (i >= ENTITY_CAPACITY) return false;
    // Boxes that only touch do not block.
    const Rect moved = offset(entity_box(entities[i]), dx, dy);
    for (int j = 0; j < entity_count && j < ENTITY_CAPACITY; ++j) {
        if (j == i) continue;
        if (overlap(moved, entity_box(entities[j]))) return true;
    }
    return false;
}

bool hero_step_target(uint8_t d, bool running, int& x, int& y) {
    const Entity& h = entities[player_index];
    const int s = running ? RUN_STEP : WALK_STEP;
    int dx = 0, dy = 0;
    bool inside = false;
    const int map_w = get_map_width() * TILE_SIZE, map_h = get_map_height() * TILE_SIZE;
    switch (d) {
    case Up: dy = -s; inside = h.y > 0; break;
    case Down: dy = s; inside = h.y + h.h < map_h; break;
    case Left: dx = -s; inside = h.x > 0; break;
    case Right: dx = s; inside = h.x + h.w < map_w; break;
    default: return false;
    }
    const int look = running ? 4 : 0;
    const int bx = h.x + (dx > 0 ? look : dx < 0 ? -look : 0);
    const int by = h.y + (dy > 0 ? look : dy < 0 ? -look : 0);
    if (!inside || entity_blocked(player_index, dx, dy) || !map_passable(bx, by, h.w, h.h, d)) return false;
    // A run step that would pass a bound ends on it.
    x = h.x;
    y = h.y;
    switch (d) {
    case Up: y = std::max(0, h.y - s); break;
    case Down: y = std::min(map_h - h.h, h.y + s); break;
    case Left: x = std::max(0, h.x - s); break;
    case Right: x = std::min(map_w - h.w, h.x + s); break;
    }
    return true;
}

bool figure_can_step(uint8_t i, uint8_t dir) {
    if (i >= ENTITY_CAPACITY) return false;
    int dx, dy;
    return map_lets_step(entities[i], dir) && step_offsets(i, dir, dx, dy);
}

void update_behaviour() {
    for (int i = 0; i < entity_count && i < ENTITY_CAPACITY; ++i) {
        switch (entities[i].kind) {
        case Character: character_step((uint8_t)i); break;
        case Monster: monster_step((uint8_t)i); break;
        default: break;
        }
    }
}
