// Map events: warps, teleports, doors, signs and shops.
#pragma once

#include <cstdint>

#include "base/records.h"

struct MapEvent;

// How the hero's box must lie on an event's cell (its trigger byte). A box
// within the one cell sets off an event of any trigger.
constexpr uint8_t TRIGGER_ANY_SPAN = 0;
constexpr uint8_t TRIGGER_INSIDE_ONLY = 1;   // also marks an opened door
constexpr uint8_t TRIGGER_TWO_COLUMNS = 2;
constexpr uint8_t TRIGGER_TWO_ROWS = 3;
// An opened door's upper tile lies this far before its lower one (a row up).
constexpr int DOOR_UPPER_TILE_STEP = 10;

// A door of this trigger never opens: it counts as opened already.
constexpr bool door_never_opens(uint8_t trigger) { return trigger == TRIGGER_INSIDE_ONLY; }
// Whether an event acts when the hero's box lies on its cell: warps and
// teleports send him on, a door opens (and warps from then on); signs and
// shops wait for the talk key.
constexpr bool event_acts_on_touch(uint8_t type, uint8_t trigger) {
    return type == Warp || type == Teleport || (type == Door && !door_never_opens(trigger));
}
// Whether the event's name is a map the hero is sent to.
constexpr bool event_leads_to_map(uint8_t type) { return type == Warp || type == Door; }

// The event a box at (x, y) sets off by its trigger, or null; signs and
// shops too, which check_map_event's run leaves alone.
MapEvent* event_for_box(uint16_t x, uint16_t y, uint8_t w, uint8_t h);
void check_map_event(uint16_t x, uint16_t y, uint8_t w, uint8_t h);
void run_map_event(MapEvent* event);
// The event of the cell holding the pixel just above the top-left corner of
// the hero's box (what the talk key reads), or null.
MapEvent* event_above_hero();
