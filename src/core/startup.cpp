#include <allegro.h>

#include "core/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/player_files.h"
#include "base/fixed_pictures.h"
#include "core/config.h"
#include "platform/fatal.h"
#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/record_play.h"
#include "base/paths.h"
#include "base/picture.h"
#include "core/timers.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "output/output.h"
#include "render/render.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

const int colour_depth_list[5] = {16, 15, 32, 24, 0};

namespace {


void destroy(BITMAP*& b) {
    if (b) destroy_bitmap(b);
    b = nullptr;
}

}  // namespace

BITMAP* load_fixed_picture(const char* path) {
    std::string err;
    BITMAP* b = load_picture(path, &err);
    if (!b) fatal_data_error(path, err.empty() ? "cannot be read" : err.c_str());
    return b;
}

namespace {

BITMAP* load_fixed(FixedPictureId id) { return load_fixed_picture(("./" + fixed_picture_path(id)).c_str()); }

}  // namespace

void read_quest_rules() {
    quest_rules = QuestSettings{};
    QuestIniNote problem;
    if (read_quest_ini(QUEST_INI_NAME, quest_rules, problem) != QuestIniRead::Failed) return;
    // As a missing Engine.prj: the quest cannot be played as its maker meant.
    std::string what = problem.line > 0 ? "line " + std::to_string(problem.line) + ": " + problem.message : problem.message;
    fatal_data_error(QUEST_INI_NAME, what.c_str());
}

void start_up_from(const StartOptions& opts) {
    // Settings: the dialog asks for them only when there is no file, and
    // only where a person can answer it.
    if (!read_settings_file(settings_file_path().c_str())) {
        if (i_can_ask()) run_setup_dialog();
    }
    if (opts.filter >= 0) filter_mode = (uint8_t)opts.filter;

    int w = filter_mode == FilterNormal ? VIEW_W : 2 * VIEW_W;
    int h = filter_mode == FilterNormal ? VIEW_H : 2 * VIEW_H;
    screen_depth = 0;
    if (opts.depth) {
        if (i_open_display(opts.depth, windowed, w, h)) screen_depth = opts.depth;
    } else {
        for (int i = 0; colour_depth_list[i]; ++i) {
            if (i_open_display(colour_depth_list[i], windowed, w, h)) {
                screen_depth = colour_depth_list[i];
                break;
            }
        }
    }
    if (!screen_depth) {
        // One line with the library's reason for the last depth tried, then
        // the box, when even the safe mode gives a screen to show it on.
        std::fprintf(stderr, "engine: Unable to set a color depth for a %d x %d %s: %s\n", w, h,
                     windowed ? "window" : "full screen", allegro_error[0] ? allegro_error : "no reason given");
        if (i_open_safe_display()) i_alert_box("Unable to set", "a color depth", "", "Ok");
        i_exit(1);
    }
    read_quest_rules();
    i_set_window_title(quest_rules.title.c_str());
    init_colour_masks(screen_depth);
    i_install_sound();
    load_assets();
    start_game_world();
}

void start_up() {
    i_init_real();
    player_folders_from_environment();
    // The player's way to hand a bug over: ENGINE_RECORD=FILE records the
    // play. A recording that cannot start leaves the game as it is.
    const char* record = std::getenv("ENGINE_RECORD");
    if (record && *record) {
        std::string err;
        if (!start_recording_play(record, StartOptions{}, err))
            std::fprintf(stderr, "engine: not recording: %s\n", err.c_str());
    }
    start_up_from(StartOptions{});
}

void start_game_world() {
    reset_entities();
    clear_world();
    reset_game_state();
    reset_quest_progress();

    FILE* f = open_data_file("Engine.prj", "rb");
    if (!f) fatal_alert("File Engine.prj", "not found", "", "&Ok");
    unsigned char start[START_FILE_SIZE];
    size_t n = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    if (n < sizeof start) fatal_data_error("Engine.prj", "is shorter than 82 bytes");

    Entity& h = entities[player_index];
    h.x = start[0];
    h.y = start[1];
    int tx = start[0];
    int ty = start[1];
    char name[NAME_FIELD_SIZE];
    copy_name_field(name, (const char*)start + 2);

    load_map(name);
    place_camera(tx, ty);
    Entity& hero_now = entities[player_index];
    hero_now.x = (uint16_t)(tx * TILE_SIZE);
    hero_now.y = (uint16_t)(ty * TILE_SIZE);
    set_trans_blender(122, 122, 122, 122);
}

void load_assets() {
    back_buffer = create_bitmap(352, 272);
    filter_buffer = create_bitmap(2 * VIEW_W, 2 * VIEW_H);
    if (!back_buffer || !filter_buffer) fatal_alert("Not enough memory", "for the frame buffers", "", "Ok");
    clear_bitmap(back_buffer);
    clear_bitmap(filter_buffer);

    water_frame = 0;
    gauge_tick = 0;
    i_install_timer(on_game_tick, bps_to_timer(15));
    i_install_timer(on_water_tick, msec_to_timer(200), WakesNobody);
    i_install_timer(on_gauge_tick, bps_to_timer(2));

    load_player_set(FIXED_PICTURES[PlayerSetPicture].name);
    load_dialog_set(FIXED_PICTURES[DialogSetPicture].name);

    pending_text_box = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    text_mode(-1);   // library text drawn with a transparent background
#pragma GCC diagnostic pop

    portrait_bitmap = load_fixed(PortraitPicture);
    portrait_frame_bitmap = load_fixed(PortraitFramePicture);
    shadow_bitmap = load_fixed(ShadowPicture);
    big_font_bitmap = load_fixed(BigFontPicture);
    skeleton_bitmap = load_fixed(SkeletonPicture);

    float_tick = 0;
    i_install_timer(on_float_tick, msec_to_timer(50), WakesNobody);

    small_font_bitmap = load_fixed(SmallFontPicture);
    red_small_font_bitmap = load_fixed(RedSmallFontPicture);

    i_install_timer(on_behaviour_tick, msec_to_timer(150), WakesNobody);

    load_magic_set(FIXED_PICTURES[MagicSetPicture].name);

    hand_bitmap = load_fixed(HandPicture);
    energy_bar_bitmap = load_fixed(EnergyBarPicture);
    selection_bitmap = load_fixed(SelectionPicture);
    objects_bitmap = load_fixed(ObjectsPicture);
}

void unload_assets() {
    unload_tileset();
    unload_player_set();
    unload_char_set();
    unload_monster_set();
    unload_dialog_set();
    unload_magic_set();
    destroy(back_buffer);
    destroy(filter_buffer);
    destroy(portrait_bitmap);
    destroy(portrait_frame_bitmap);
    destroy(shadow_bitmap);
    destroy(big_font_bitmap);
    destroy(skeleton_bitmap);
    destroy(small_font_bitmap);
    destroy(red_small_font_bitmap);
    destroy(hand_bitmap);
    destroy(energy_bar_bitmap);
    destroy(selection_bitmap);
    destroy(objects_bitmap);
    if (pending_text_box) destroy(pending_text_box);
}

void shut_down() {
    release_map_events();
    // Nothing may outlive the run: music, floating texts and records too.
    i_stop_music();
    if (current_music) destroy_midi(current_music);
    current_music = nullptr;
    clear_floating_texts();
    for (int i = 0; i < entity_count; ++i)
        if (entities[i].data) release_entity_record(entities[i]);
    entity_count = 0;
    i_remove_timers();
    i_close();
}
