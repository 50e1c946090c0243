// Collision of a box with the map's attribute bytes.
#pragma once

#include <cstdint>

bool map_passable(int x, int y, uint8_t w, uint8_t h, uint8_t dir);
bool map_passable_class(int x, int y, uint8_t w, uint8_t h, uint8_t dir, uint8_t move_class);
