// Composition of one frame in the back buffer.
#pragma once

#include <cstdint>

struct BITMAP;

void draw_frame();
// Paints the frame into back_buffer without presenting it (tools use it).
void compose_frame();
// The whole loaded map in one picture of map_width x map_height tiles, drawn
// in the game's order (ground, the row's characters and monsters, middle,
// then the top layer); the hero, texts, menus and HUD are left out.
void compose_map_picture(BITMAP* target, bool with_entities);
