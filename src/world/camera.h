// The camera: the world position of the view's top-left pixel.
#pragma once

#include <cstdint>

constexpr int VIEW_W = 320;
constexpr int VIEW_H = 240;

int view_x(uint16_t world_x);
int view_y(uint16_t world_y);
void place_camera(int tile_x, int tile_y);
