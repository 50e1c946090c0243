// The camera: the world position of the view's top-left pixel.
#pragma once

#include <cstdint>

#include "base/sizes.h"

// Where the world pixel lands in the view.
int view_x(uint16_t world_x);
int view_y(uint16_t world_y);
// A map narrower (lower) than the view sits in its middle, black around it:
// the view pixel of the map's left (top) edge; 0 for a map that fills it.
int view_margin_x();
int view_margin_y();
void place_camera(int tile_x, int tile_y);

// Scrolls the camera after the hero stepped by (dx, dy) pixels (one of them
// zero) and now stands at (hero_x, hero_y): it moves by the same step once
// the hero is past the scroll margin on that side, never beyond the map.
void follow_camera(int dx, int dy, uint16_t hero_x, uint16_t hero_y);
