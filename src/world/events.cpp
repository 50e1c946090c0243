// Map events: the trigger rule that decides whether the hero's box sets an
// event off, and what each kind of event does.
#include "world/events.h"

#include "base/paths.h"
#include "base/sizes.h"
#include "platform/i_system.h"
#include "entities/entity.h"
#include "world/camera.h"
#include "world/map.h"

namespace {

constexpr int ARRIVAL_PAUSE_MS = 200;

bool cell_in_map(int cx, int cy) {
    return cx >= 0 && cy >= 0 && cx < map_width && cy < map_height &&
           cx < MAP_CAPACITY && cy < MAP_CAPACITY;
}

MapEvent* event_at(int cx, int cy) {
    return cell_in_map(cx, cy) ? map_cells[cx][cy].event : nullptr;
}

// The event of the cell when its trigger admits the box's span.
MapEvent* admitted(int cx, int cy, uint8_t span_trigger) {
    MapEvent* ev = event_at(cx, cy);
    if (ev && (ev->trigger == span_trigger || ev->trigger == TRIGGER_ANY_SPAN)) return ev;
    return nullptr;
}

void arrive(int tx, int ty) {
    Entity& h = hero();
    h.x = (uint16_t)(tx * TILE_SIZE);
    h.y = (uint16_t)(ty * TILE_SIZE);
}

void open_door(MapEvent* ev) {
    const Entity& h = hero();
    int px = h.x / TILE_SIZE;
    int py = (h.y - 1) / TILE_SIZE;     // truncates toward zero: row 0 when y is 0
    if (cell_in_map(px, py)) {
        map_cells[px][py].layer[0] = ev->value;
        map_cells[px][py].attribute = 0;
    }
    // Above row 0 there is no cell for the upper tile.
    if (cell_in_map(px, py - 1)) map_cells[px][py - 1].layer[0] = (uint16_t)(ev->value - DOOR_UPPER_TILE_STEP);
    ev->trigger = TRIGGER_INSIDE_ONLY;
    ev->type = Warp;
}

}  // namespace

MapEvent* event_for_box(uint16_t x, uint16_t y, uint8_t w, uint8_t h) {
    int x0 = x / TILE_SIZE, x1 = (x + w - 1) / TILE_SIZE;
    int y0 = y / TILE_SIZE, y1 = (y + h - 1) / TILE_SIZE;
    MapEvent* ev = nullptr;
    if (x0 == x1 && y0 == y1) {
        ev = event_at(x0, y0);
    } else if (x0 == x1) {
        ev = admitted(x0, y0, TRIGGER_TWO_ROWS);
        if (!ev) ev = admitted(x0, y1, TRIGGER_TWO_ROWS);
    } else if (y0 == y1) {
        ev = admitted(x0, y0, TRIGGER_TWO_COLUMNS);
        if (!ev) ev = admitted(x1, y0, TRIGGER_TWO_COLUMNS);
    } else {
        const int cells[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
        for (const auto& c : cells) {
            MapEvent* e = event_at(c[0], c[1]);
            if (e && e->trigger == TRIGGER_ANY_SPAN) {
                ev = e;
                break;
            }
        }
    }
    return ev;
}

void check_map_event(uint16_t x, uint16_t y, uint8_t w, uint8_t h) {
    if (MapEvent* ev = event_for_box(x, y, w, h)) run_map_event(ev);
}

void run_map_event(MapEvent* ev) {
    if (!ev) return;
    switch (ev->type) {
    case Warp: {
        // The load releases this event: keep what is needed first.
        int tx = ev->target_x, ty = ev->target_y;
        char name[NAME_FIELD_SIZE];
        copy_name_field(name, ev->name);
        ev = nullptr;
        load_map(name);
        arrive(tx, ty);
        hero().frame = 0;
        place_camera(tx, ty);
        i_pause(ARRIVAL_PAUSE_MS);
        break;
    }
    case Teleport:
        arrive(ev->target_x, ev->target_y);
        place_camera(ev->target_x, ev->target_y);
        i_pause(ARRIVAL_PAUSE_MS);
        break;
    case Door:
        if (!door_never_opens(ev->trigger)) open_door(ev);
        break;
    default:   // signs and shops answer the talk key only
        break;
    }
}

MapEvent* event_above_hero() {
    const Entity& h = hero();
    return event_at(h.x / TILE_SIZE, (h.y - 1) / TILE_SIZE);
}
