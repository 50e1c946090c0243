#include <allegro.h>

#include "base/player_files.h"
#include "core/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/i_system.h"
#include "base/ui_text.h"
#include "core/reload.h"
#include "core/settings_menu.h"
#include "core/save.h"
#include "core/startup.h"
#include "core/timers.h"
#include "entities/behaviour.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "entities/shop.h"
#include "entities/talk.h"
#include "output/output.h"
#include "render/render.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/map.h"
#include "world/sprites.h"

void screenshot_key() {
    std::string why;
    if (save_screenshot(why)) return;
    std::fprintf(stderr, "engine: Cannot save the screenshot %s\n", why.c_str());
    show_banner("Cannot save the screenshot");
}

namespace {

void take_step(uint8_t d, bool counts_frame) {
    Entity& h = hero();
    bool running = i_key_held(KEY_X);
    int s = running ? RUN_STEP : WALK_STEP;
    h.dir = d;
    int dx = 0, dy = 0;
    switch (d) {
    case Up: dy = -s; break;
    case Down: dy = s; break;
    case Left: dx = -s; break;
    case Right: dx = s; break;
    }
    int x = h.x, y = h.y;
    if (hero_step_target(d, running, x, y)) {
        h.x = (uint16_t)x;
        h.y = (uint16_t)y;
    }
    h.state = running ? Run : Walk;
    if (counts_frame) h.frame++;
    follow_camera(dx, dy, h.x, h.y);
}

// The press of Z that last went to the sword: holding it on swings again
// whenever the gauge is full (a rule of the fight, not a menu repeat).
uint32_t swing_press = 0;

void start_swing() {
    Entity& h = hero();
    h.state = Attack;
    h.frame = 0;
    hero_stats()->weapon_gauge = 0;
    gauge_tick = 0;   // a pending refill is dropped
}

// Z held on from a press that went to the sword: swings where a fresh
// press would swing, and does nothing else.
void held_action_key() {
    if (hero().state == Attack || hero_stats()->weapon_gauge != GAUGE_FULL) return;
    if (talk_partner() >= 0 || event_above_hero()) return;
    start_swing();
}

void action_key() {
    Entity& h = hero();
    if (h.state == Attack) return;
    bool talked = try_talk();
    MapEvent* ev = event_above_hero();
    if (!talked) {
        if (ev && ev->type == Sign) {
            show_text_file(ev->name);
        } else if (!ev) {
            // Held on, this press swings whenever the gauge is full.
            swing_press = i_key_press_id(KEY_Z);
            if (hero_stats()->weapon_gauge == GAUGE_FULL) start_swing();
        }
    }
    ev = event_above_hero();
    if (ev && ev->type == Shop) {
        enter_menu(MenuShop);
        i_pause(100);
        load_store(ev->name);
    }
}

// The press of A that found the magic gauge low: held on, it opens the
// pointer once the gauge is full, as a held Z swings. Spent when it opens.
uint32_t magic_press = 0;

void open_target_pointer() {
    if (hero_stats()->magic_gauge != GAUGE_FULL) {
        magic_press = i_key_press_id(KEY_A);
        return;
    }
    magic_press = 0;
    // Nothing in sight: nothing opens and the gauge stays full.
    if (!open_pointer_on_screen()) show_banner(ui_text(TextNoMonster));
    i_pause(100);
}

void open_inventory() {
    if (hero_stats()->item_counts[0] != 0) {
        enter_menu(MenuInventory);   // a shop's cursor may point past the filled slots
    } else {
        show_banner(ui_text(TextNothingToUse));
    }
    i_pause(100);
}

void function_keys() {
    if (i_key_down(KEY_F1)) {
        screenshot_key();
    } else if (i_key_down(KEY_F2)) {
        if (!debug_keys) return;
        const Entity& t = entities[target_index];
        add_floating_text(magic_sheet, t.x - 50, t.y, 12, "", 0);
    } else if (i_key_down(KEY_F3)) {
        if (debug_keys) hero_stats()->hp = 1;
    }
}

// Saving and loading belong to walking: never inside a menu. A press made
// in a menu is spent there.
void save_keys() {
    // Once per press, like every key that does something once.
    const bool save = i_key_pressed(KEY_F5) != 0;
    const bool load = i_key_pressed(KEY_F9) != 0;
    if (menu_state != MenuWalking) return;
    if (save) save_game_key();
    else if (load) load_game_key();
}

// Game over: Z continues from Save.dat, or starts the quest again when
// there is no save the game can load.
void game_over_keys() {
    if (!i_key_pressed(KEY_Z)) return;
    SaveProblem why;
    SaveOutcome o = load_game_from(save_file_path().c_str(), why);
    if (o == SaveDone) {
        mark_progress_saved();
        show_banner("Game loaded");
        return;
    }
    if (o == SaveFailed) std::fprintf(stderr, "engine: Cannot load %s: %s\n", save_file_path().c_str(), why.detail.c_str());
    start_game_world();
}

// The pass of the last save or load; the Escape press answered no (or
// that left the pause's settings: it is not a wish to quit).
long saved_at_pass = 0;
uint32_t refused_escape = 0;

// Enter or P; both are taken, so one quick tap of each is not two.
bool pause_pressed() {
    bool enter = i_key_pressed(KEY_ENTER) != 0;
    bool p = i_key_pressed(KEY_P) != 0;
    return enter || p;
}

// The pause: opened over walking and the menus (not over game over or the
// end), it holds everything until the same key again. Right shows the items
// carried, Left the status, S the display settings. True for a pass the pause takes whole.
bool pause_keys() {
    if (pause_page == PauseOff) {
        if (menu_state == MenuGameOver || menu_state == MenuEnd || !pause_pressed()) return false;
        pause_page = PauseStatus;
        return true;
    }
    if (pause_pressed()) pause_page = PauseOff;
    else if (i_key_pressed(KEY_S)) {
        // Drawn over the paused picture, panel and all; the game stays paused.
        draw_frame();
        run_settings_menu();
        refused_escape = i_key_press_id(KEY_ESC);
    } else if (i_key_pressed(KEY_RIGHT)) pause_page = PauseItems;
    else if (i_key_pressed(KEY_LEFT)) pause_page = PauseStatus;
    return true;
}

// The end screen: Z leaves the game (Escape does anyway).
void end_keys() {
    if (i_key_pressed(KEY_Z)) quest_finished = true;
}

}  // namespace

bool debug_keys = true;

void mark_progress_saved() { saved_at_pass = passes_run; }

bool progress_unsaved() { return passes_run > saved_at_pass; }

namespace {

bool quit_answer() {
    // The Escape that asked, still held (the pad's Start, or a key's own
    // repeats), answers nothing: Escape counts once it has been let go.
    bool escape_counts = !i_key_held(KEY_ESC);
    // Presses made before it opened answer nothing: X's, which running never
    // takes, or Enter's.
    for (int k : {KEY_Z, KEY_ENTER, KEY_X, KEY_ESC})
        while (i_key_pressed(k)) {}
    for (;;) {
        // The end of the timeline reads as Escape: it is looked at first.
        if (i_timeline_over()) return true;
        if (!escape_counts && !i_key_held(KEY_ESC)) {
            while (i_key_pressed(KEY_ESC)) {}
            escape_counts = true;
        }
        if (i_key_pressed(KEY_Z) || i_key_pressed(KEY_ENTER)) return true;
        if ((escape_counts && i_key_pressed(KEY_ESC)) || i_key_pressed(KEY_X)) return false;
        if (i_take_close_request()) return true;
        i_idle();
    }
}

}  // namespace

bool ask_quit() {
    i_take_close_request();   // the click that asked is answered here
    BITMAP* under = back_buffer ? create_bitmap(back_buffer->w, back_buffer->h) : nullptr;
    if (under) blit(back_buffer, under, 0, 0, 0, 0, under->w, under->h);
    const char* lines[] = {player_text::QUIT_QUESTION, "", player_text::QUIT_ANSWERS};
    draw_menu_box(lines, 3, -1);
    const bool yes = quit_answer();
    // The game's own frame again: the last picture of a play is a frame.
    if (under) {
        blit(under, back_buffer, 0, 0, 0, 0, under->w, under->h);
        destroy_bitmap(under);
        present_frame();
    }
    return yes;
}

WeaponZone weapon_zone(int dir) {
    const Entity& h = hero();
    const RLE_SPRITE* first = player_frames[0];
    int cw = first ? first->w : 80;
    int ch = first ? first->h : 60;
    switch (dir) {
    case Down: return {0, cw, h.draw_dy, ch};
    case Left: return {0, h.draw_dx, 0, ch};
    case Up: return {0, cw, 0, h.draw_dy};
    case Right: return {h.draw_dx + h.w, cw, 0, ch};
    default: return {0, 0, 0, 0};
    }
}

void hero_control() {
    // Each arrow is looked at, so a tap is spent here and not by a menu later.
    bool up = i_key_down(KEY_UP), down = i_key_down(KEY_DOWN);
    bool left = i_key_down(KEY_LEFT), right = i_key_down(KEY_RIGHT);
    bool sideways = left || right;
    if (up) take_step(Up, !sideways);
    else if (down) take_step(Down, !sideways);
    if (left) take_step(Left, true);
    else if (right) take_step(Right, true);
    Entity& h = hero();
    if (!up && !down && !sideways && h.state != Attack) {
        h.state = Stand;
        h.frame = 0;
    }
    // A press acts once: the Z that opened a shop does not buy, the S that
    // opened the inventory does not close it. A tap, let go before this
    // look, is a press like any other.
    if (i_key_held(KEY_Z) || i_key_waiting(KEY_Z)) {
        if (hero().state == Attack) return;   // a press during a swing is kept for later
        uint32_t press = i_key_press_id(KEY_Z);
        if (i_key_pressed(KEY_Z)) action_key();
        else if (press && press == swing_press) held_action_key();
    } else if (i_key_held(KEY_A) || i_key_waiting(KEY_A)) {
        // S waits while A is held: its press is not taken here.
        uint32_t press = i_key_press_id(KEY_A);
        if (i_key_pressed(KEY_A) || (press && press == magic_press)) open_target_pointer();
    } else if (i_key_pressed(KEY_S)) {
        open_inventory();
    }
}

void game_pass() {
    if (pause_keys()) {
        // Held, not lost: nothing ages, moves or counts while paused.
        game_tick = 0;
        behaviour_tick = 0;
        float_tick = 0;
        draw_frame();
        return;
    }
    {
        Entity& h = hero();
        if (h.state == Attack) {
            WeaponZone z = weapon_zone(h.dir);
            weapon_hit_test(z.x0, z.x1, z.y0, z.y1);
            Entity& after = hero();
            if (++after.frame >= 4) {
                after.frame = 0;
                after.state = Stand;
            }
        }
    }
    switch (menu_state) {
    case MenuWalking: hero_control(); break;
    case MenuTarget: target_pointer_keys(); break;
    case MenuInventory: inventory_keys(); break;
    case MenuShop: shop_keys(); break;
    case MenuGameOver: game_over_keys(); break;
    case MenuEnd: end_keys(); break;
    default: break;
    }
    function_keys();
    save_keys();
    if (hero().frame >= 6) hero().frame = 0;
    {
        const Entity& h = hero();
        check_map_event(h.x, h.y, h.w, h.h);
    }
    if (quest_end_reached()) {
        if (!quest_rules.end_text.empty()) show_text_file(quest_rules.end_text.c_str());
        set_menu(MenuEnd);
    }
    if (behaviour_tick) {
        update_behaviour();
        behaviour_tick = 0;
    }
    resolve_hits();
    quest_rules_pass();
    game_tick = 0;
    draw_frame();
}

bool main_loop_spin() {
    if (quest_finished) return false;
    // A press of Escape made while nobody looked (a text page) still counts.
    if (i_key_down(KEY_ESC)) {
        // Escape still held after a no (the pad's Start) asks once.
        uint32_t press = i_key_press_id(KEY_ESC);
        if (!press || press != refused_escape) {
            if (!progress_unsaved() || ask_quit()) return false;
            refused_escape = i_key_press_id(KEY_ESC);
            game_tick = 0;
        }
    }
    if (gauge_tick) {
        PlayerStats* s = hero_stats();
        if (pause_page == PauseOff) {
            if (s->weapon_gauge < GAUGE_FULL) s->weapon_gauge++;
            if (s->magic_gauge < GAUGE_FULL) s->magic_gauge++;
        }
        gauge_tick = 0;
    }
    if (!game_tick) {
        // Sleep between polls: the tick rate stays exact and the loop
        // leaves the processor alone.
        i_idle();
        return true;
    }
    if (watching()) reload_changed_files();
    game_pass();
    ++passes_run;
    i_pass_done(passes_run);
    return true;
}

void run_main_loop(void (*after_pass)(long pass)) {
    passes_run = 0;
    saved_at_pass = 0;
    refused_escape = 0;
    long seen = 0;
    while (main_loop_spin()) {
        if (after_pass && passes_run != seen) {
            seen = passes_run;
            after_pass(passes_run);
        }
    }
}
