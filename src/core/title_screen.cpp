/*
 * Shows the opening menu and tells start-up whether to play. run_title_screen paints back_buffer
 * afresh on each pass, draws the menu over it and reads the keys until a choice ends the loop, so
 * load_assets must have run before it. start_up_from has already built the world, so New game only
 * has to leave, while Continue calls load_game_key first.
 */
#include <allegro.h>

#include "core/title_screen.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "base/player_files.h"
#include "base/picture.h"
#include "base/quest_ini.h"
#include "base/sizes.h"
#include "base/state.h"
#include "core/main_loop.h"
#include "core/save.h"
#include "core/settings_menu.h"
#include "entities/quest_rules.h"
#include "platform/i_system.h"
#include "render/font.h"
#include "base/ui_text.h"
#include "render/render.h"

namespace {

// A folder of that name does not count.
bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr int GLYPH = 16;

// The picture, centred on black, or the title in the big font.
void paint_title(BITMAP* picture) {
    clear_to_color(back_buffer, makecol(0, 0, 0));
    if (picture) {
        blit(picture, back_buffer, 0, 0, (VIEW_W - picture->w) / 2, (VIEW_H - picture->h) / 2, picture->w,
             picture->h);
        return;
    }
    const std::string& title = quest_rules.title;
    // How many 16-pixel glyphs fit across the view; a longer title falls back to the library's
    // font.
    const int fits = VIEW_W / GLYPH;
    if ((int)title.size() <= fits && big_font_bitmap) {
        draw_text(back_buffer, (VIEW_W - text_width(title.c_str(), GLYPH)) / 2, 36, title.c_str(), GLYPH);
    } else {
        textout_centre_ex(back_buffer, font, title.c_str(), VIEW_W / 2, 40, makecol(235, 235, 235), -1);
    }
}

enum Entry { NewGame, Continue, Settings, Quit, ENTRIES };

}  // namespace

// A title equal to the default one counts as none given.
bool quest_has_title_screen() {
    return quest_rules.title != QuestSettings{}.title || file_exists(TITLE_PICTURE);
}

bool run_title_screen() {
    // Also null when the picture cannot be loaded; paint_title then writes the title instead.
    BITMAP* picture = file_exists(TITLE_PICTURE) ? load_picture(TITLE_PICTURE) : nullptr;
    const char* lines[] = {player_text::TITLE_NEW_GAME, player_text::TITLE_CONTINUE, player_text::TITLE_SETTINGS,
                           player_text::TITLE_QUIT, "", player_text::TITLE_KEYS};
    // One flag for each entry of lines. The save is looked for once, before the loop.
    bool greyed[] = {false, !file_exists(save_file_path()), false, false, false, false};
    int cursor = NewGame;
    bool play = true;
    for (;;) {
        paint_title(picture);
        draw_menu_box(lines, 6, cursor, greyed);
        if (i_timeline_over() || i_take_close_request() || i_key_pressed(KEY_ESC)) {
            play = false;
            break;
        }
        int step = i_key_repeats(KEY_DOWN, CURSOR_REPEAT_DELAY_MS) ? 1
                   : i_key_repeats(KEY_UP, CURSOR_REPEAT_DELAY_MS) ? -1 : 0;
        if (step) {
            // Without a save, Down from New game passes 1 and lands on 2, Settings. New game is
            // never greyed, so the loop ends.
            do cursor = (cursor + step + ENTRIES) % ENTRIES;
            while (greyed[cursor]);
        }
        if (i_key_pressed(KEY_Z) || i_key_pressed(KEY_ENTER)) {
            if (cursor == Quit) {
                play = false;
                break;
            }
            if (cursor == Settings) {
                run_settings_menu();
                continue;
            }
            if (cursor == Continue) load_game_key();
            break;
        }
        i_idle();
    }
    if (picture) destroy_bitmap(picture);
    // Ticks that came while the title waited are not the game's.
    game_tick = 0;
    gauge_tick = 0;
    return play;
}
