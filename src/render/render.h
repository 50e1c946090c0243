// Composition of one frame in the back buffer.
#pragma once

#include <cstdint>

struct BITMAP;

void draw_frame();
// Frees a text page handed over and not yet drawn (start-up, shutdown).
void discard_pending_text_box();
// A box of lines centred over the view in back_buffer (the last frame stays
// around it), then presented: the question before quitting, the title
// screen's and the settings' menus. `chosen` (-1: none) is drawn as the
// selected line, `greyed` lines (may be null) dimmed.
void draw_menu_box(const char* const* lines, int count, int chosen, const bool* greyed = nullptr);
// Paints the frame into back_buffer without presenting it (tools use it).
void compose_frame();
// How a picture of the whole map looks.
enum class MapLook {
    Game,    // as the game draws it: the animation's phase, translucent top tiles, colour 0 where nothing is drawn
    Tiled,   // as Tiled shows it: the first animation frame, every tile opaque, magenta where nothing is drawn
};
// The whole loaded map in one picture of map_width x map_height tiles, drawn
// in the game's order (ground, the row's characters and monsters, middle,
// then the top layer); the hero, texts, menus and HUD are left out.
void compose_map_picture(BITMAP* target, bool with_entities, MapLook look = MapLook::Game);
