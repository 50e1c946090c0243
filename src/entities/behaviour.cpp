#include "entities/behaviour.h"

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
bool try_step(uint8_t i, uint8_t dir) {
    Entity& e = entities[i];
    int dx = 0, dy = 0;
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
    if (!inside || entity_blocked(i, dx, dy)) return false;
    e.x = (uint16_t)(e.x + dx);
    e.y = (uint16_t)(e.y + dy);
    return true;
}

int roll_percent() { return rng_roll(100); }
uint8_t roll_direction() { return (uint8_t)rng_roll(4); }

void character_step(uint8_t i) {
    Entity& e = entities[i];
    if (!npc_wanders(npc_info(e))) return;
    if (roll_percent() <= 60) return;
    if (roll_percent() > 70) e.dir = roll_direction();
    // Facing a wall it turns but does not walk on the spot.
    if (!map_passable(e.x, e.y, e.w, e.h, e.dir)) return;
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
    const MonsterStats* m = monster_stats(e);
    uint8_t move_class = m ? m->move_class : 0;
    if (map_passable_class(e.x, e.y, e.w, e.h, e.dir, move_class)) try_step(i, e.dir);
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

void update_behaviour() {
    for (int i = 0; i < entity_count && i < ENTITY_CAPACITY; ++i) {
        switch (entities[i].kind) {
        case Character: character_step((uint8_t)i); break;
        case Monster: monster_step((uint8_t)i); break;
        default: break;
        }
    }
}
