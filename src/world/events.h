// Map events: warps, teleports, doors, signs and shops.
#pragma once

#include <cstdint>

struct MapEvent;

void check_map_event(uint16_t x, uint16_t y, uint8_t w, uint8_t h);
void run_map_event(MapEvent* event);
// The event of the cell holding the pixel just above the top-left corner of
// the hero's box (what the talk key reads), or null.
MapEvent* event_above_hero();
