/*
 * Lets the player change the filter and window mode over a still copy of the current frame.
 * run_settings_menu redraws that copy under the box on each pass and turns keys into a cursor move
 * or a step; next_filter picks the filter and apply reopens the display. filter_mode, windowed and
 * the settings file change only after the new display has opened.
 */
#include <allegro.h>

#include "core/settings_menu.h"

#include <string>

#include "base/sizes.h"
#include "base/state.h"
#include "core/config.h"
#include "output/output.h"
#include "platform/i_system.h"
#include "base/ui_text.h"
#include "render/render.h"

namespace {

// The filters in the order the menu steps through them; Double size only
// in a window (full screen, it is Sharp pixels again).
const uint8_t FILTER_ORDER[] = {FilterNormal, FilterDoubleSize, Filter2xSai, FilterSuperEagle};

// step must be 1 or -1. The added 4 keeps a step back from going negative: from position 0, (0 - 1
// + 4) % 4 is 3. In full screen the loop steps on past Double size, so 0 forward gives 2. A filter
// not in the list counts as position 0.
uint8_t next_filter(uint8_t now, int step, bool in_window) {
    int at = 0;
    for (int i = 0; i < 4; ++i)
        if (FILTER_ORDER[i] == now) at = i;
    do at = (at + step + 4) % 4;
    while (!in_window && FILTER_ORDER[at] == FilterDoubleSize);
    return FILTER_ORDER[at];
}

bool open_with(uint8_t filter, bool in_window) {
    int w, h;
    picture_size(filter, w, h);
    return i_open_display(screen_depth, in_window ? WINDOWED_TICKED : 0, w, h) != 0;
}

// Reopens the display with the settings; one the display refuses leaves
// the ones before.
void apply(uint8_t filter, bool in_window) {
    const uint8_t old_filter = filter_mode;
    const bool old_window = windowed != 0;
    if (!open_with(filter, in_window)) {
        open_with(old_filter, old_window);
        return;
    }
    filter_mode = filter;
    windowed = in_window ? WINDOWED_TICKED : 0;
    write_settings();
}

// The order matches the first three entries of lines; LINES keeps the cursor off the blank line
// and the key help.
enum Line { FilterLine, WindowLine, DoneLine, LINES };

}  // namespace

void run_settings_menu() {
    // Stays null without a back buffer or memory; the copying is then skipped.
    BITMAP* under = back_buffer ? create_bitmap(back_buffer->w, back_buffer->h) : nullptr;
    if (under) blit(back_buffer, under, 0, 0, 0, 0, under->w, under->h);
    int cursor = FilterLine;
    for (;;) {
        if (under) blit(under, back_buffer, 0, 0, 0, 0, under->w, under->h);
        const bool in_window = windowed != 0;
        const std::string filter = std::string("< ") + player_text::FILTER_NAMES[filter_mode & 3] + " >";
        const std::string window =
            std::string("< ") + (in_window ? player_text::SETTINGS_WINDOWED : player_text::SETTINGS_FULL_SCREEN) + " >";
        const char* lines[] = {filter.c_str(), window.c_str(), player_text::SETTINGS_DONE, "",
                               player_text::SETTINGS_KEYS};
        draw_menu_box(lines, 5, cursor);
        if (i_timeline_over() || i_key_pressed(KEY_ESC)) break;
        if (i_key_repeats(KEY_DOWN, CURSOR_REPEAT_DELAY_MS)) cursor = (cursor + 1) % LINES;
        else if (i_key_repeats(KEY_UP, CURSOR_REPEAT_DELAY_MS)) cursor = (cursor + LINES - 1) % LINES;
        const bool confirm = i_key_pressed(KEY_Z) || i_key_pressed(KEY_ENTER);
        const int step = i_key_repeats(KEY_RIGHT, CURSOR_REPEAT_DELAY_MS) ? 1
                         : i_key_repeats(KEY_LEFT, CURSOR_REPEAT_DELAY_MS) ? -1
                         : confirm ? 1 : 0;
        if (cursor == DoneLine && confirm) break;
        if (step && cursor == FilterLine) {
            apply(next_filter(filter_mode, step, in_window), in_window);
        } else if (step && cursor == WindowLine) {
            uint8_t f = filter_mode;
            // Full screen has no Double size, so leaving the window turns it into Normal.
            if (in_window && f == FilterDoubleSize) f = FilterNormal;
            apply(f, !in_window);
        }
        i_idle();
    }
    if (under) {
        blit(under, back_buffer, 0, 0, 0, 0, under->w, under->h);
        destroy_bitmap(under);
    }
    // Drops a tick raised while the menu was open.
    game_tick = 0;
}
