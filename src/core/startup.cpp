#include <allegro.h>

#include "core/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_write.h"
#include "base/player_files.h"
#include "base/fixed_pictures.h"
#include "core/config.h"
#include "platform/fatal.h"
#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/record_play.h"
#include "core/reload.h"
#include "core/save.h"
#include "base/paths.h"
#include "base/picture.h"
#include "core/timers.h"
#include "core/title_screen.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "output/output.h"
#include "render/render.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/map_file.h"
#include "world/sprites.h"
#include "world/tileset.h"

// Tried from left to right; the 0 ends the list and is not a depth.
const int colour_depth_list[5] = {16, 15, 32, 24, 0};

namespace {


// Takes the pointer by reference to null it, so a second call on it frees nothing.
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

std::string start_place_problem(const std::string& map, int col, int row) {
    std::string why = name_problem(map.c_str(), "map");
    char path[PATH_BUFFER_SIZE];
    if (why.empty() && (map.size() >= (size_t)NAME_FIELD_SIZE || !join_data_path(path, "./Maps/", map.c_str())))
        why = "is longer than a map name's " + std::to_string(NAME_FIELD_SIZE - 1) + " characters";
    if (!why.empty()) return "the map name '" + map + "' " + why;
    std::vector<unsigned char> bytes;
    std::string err;
    MapFile m;
    if (!read_map_bytes(path, bytes, &err) || !read_game_map(bytes.data(), (long)bytes.size(), m, err))
        return std::string(path) + ": " + err;
    if (col < 0 || row < 0 || col >= m.width || row >= m.height)
        return "cell (" + std::to_string(col) + ", " + std::to_string(row) + ") lies outside the " +
               std::to_string(m.width) + " x " + std::to_string(m.height) + " map " + map;
    int attribute = m.cells[(size_t)row * m.width + col].attribute;
    if (attribute != 0)
        return "cell (" + std::to_string(col) + ", " + std::to_string(row) + ") of " + map +
               " has collision attribute " + std::to_string(attribute) + ": the hero cannot stand there";
    return "";
}

bool parse_start_at(const std::string& text, int& col, int& row) {
    unsigned c = 0, r = 0;
    char tail = 0;
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    if (std::sscanf(text.c_str(), "%3u,%3u%c", &c, &r, &tail) != 2 || c > 255 || r > 255) return false;
    col = (int)c;
    row = (int)r;
    return true;
}

namespace {

void exit_unless_start_place_usable(const StartOptions& opts) {
    if (opts.map.empty()) return;
    std::string why = start_place_problem(opts.map, opts.col, opts.row);
    if (why.empty()) return;
    std::fprintf(stderr, "engine: cannot start on %s at %d,%d: %s\n", opts.map.c_str(), opts.col, opts.row,
                 why.c_str());
    i_exit(1);
}

}  // namespace

void start_up_from(const StartOptions& opts) {
    exit_unless_start_place_usable(opts);
    // The quest's title names every window, the setup dialog's too.
    read_quest_rules();
    i_set_window_title(quest_rules.title.c_str());
    const int choices = i_start_choices(opts.title && quest_has_title_screen());
    debug_keys = (choices & StartDebugKeys) != 0;
    // Settings: the dialog asks for them only when there is no file, and
    // only where a person can answer it. A scene played from anywhere asks
    // nothing: a window, no filter.
    if (!read_settings_file(settings_file_path().c_str())) {
        if (!opts.map.empty()) {
            filter_mode = FilterNormal;
            windowed = -1;
        } else if (i_can_ask()) {
            run_setup_dialog();
        }
    }
    if (opts.filter >= 0) filter_mode = (uint8_t)opts.filter;

    int w, h;
    picture_size(filter_mode, w, h);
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
    init_colour_masks(screen_depth);
    i_install_sound();
    load_assets();
    start_game_world(opts);
    // Quit on the title screen: the main loop ends before its first pass.
    if ((choices & StartTitle) && !run_title_screen()) quest_finished = true;
}

namespace {

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// ENGINE_START_MAP and ENGINE_START_AT (a launcher's "play from here") and
// ENGINE_SAVE_DIR; a value the game cannot use ends it with one line.
StartOptions options_from_environment() {
    StartOptions opts;
    const char* map = env("ENGINE_START_MAP");
    const char* at = env("ENGINE_START_AT");
    if (!map != !at) {
        std::fprintf(stderr, "engine: ENGINE_START_MAP and ENGINE_START_AT go together\n");
        i_exit(1);
    }
    if (map) {
        opts.map = map;
        if (!parse_start_at(at, opts.col, opts.row)) {
            std::fprintf(stderr, "engine: ENGINE_START_AT=%s: not COL,ROW (each 0 to 255)\n", at);
            i_exit(1);
        }
    }
    if (const char* dir = env("ENGINE_SAVE_DIR")) {
        set_save_folder(dir);
    } else if (map) {
        // Never over the quest's or a player's Save.dat.
        std::string folder, err;
        if (!make_scratch_folder("engine-play", folder, err)) {
            std::fprintf(stderr, "engine: cannot make a folder for this run's saves: %s\n", err.c_str());
            i_exit(1);
        }
        set_save_folder(folder);
    }
    return opts;
}

}  // namespace

void start_up() {
    // A start place the game cannot use ends it before a window opens.
    player_folders_from_environment();
    StartOptions opts = options_from_environment();
    opts.title = opts.map.empty();   // a play from anywhere starts there
    exit_unless_start_place_usable(opts);
    // The player's way to hand a bug over: ENGINE_RECORD=FILE records the
    // play. A recording that cannot start leaves the game as it is.
    const char* record = std::getenv("ENGINE_RECORD");
    // A maker's game (ENGINE_WATCH=1) loads files as they are saved: a
    // recording of it could never be replayed.
    const char* watch = env("ENGINE_WATCH");
    const bool watch_files = watch && std::strcmp(watch, "0") != 0;
    if (watch_files && record && *record) {
        std::fprintf(stderr, "engine: ENGINE_WATCH and ENGINE_RECORD do not mix: a play that reloads files cannot be replayed\n");
        i_exit(1);
    }
    i_init_real();
    if (watch_files) {
        std::string err;
        if (!start_watching(err)) std::fprintf(stderr, "engine: not watching: %s\n", err.c_str());
    }
    if (record && *record) {
        std::string err;
        // A replay starts where Engine.prj says and keeps Save.dat in the
        // quest folder.
        if (!opts.map.empty() || !save_folder().empty())
            std::fprintf(stderr, "engine: not recording: a play started with ENGINE_START_MAP or ENGINE_SAVE_DIR cannot be replayed\n");
        else if (!start_recording_play(record, opts, err))
            std::fprintf(stderr, "engine: not recording: %s\n", err.c_str());
    }
    start_up_from(opts);
}

void start_game_world(const StartOptions& opts) {
    reset_entities();
    clear_world();
    reset_game_state();
    reset_quest_progress();

    int tx = opts.col, ty = opts.row;
    char name[NAME_FIELD_SIZE];
    if (opts.map.empty()) {
        FILE* f = open_data_file("Engine.prj", "rb");
        if (!f) fatal_alert("File Engine.prj", "not found", "", "&Ok");
        unsigned char start[START_FILE_SIZE];
        size_t n = std::fread(start, 1, sizeof start, f);
        std::fclose(f);
        if (n < sizeof start) fatal_data_error("Engine.prj", "is shorter than 82 bytes");
        tx = start[0];
        ty = start[1];
        copy_name_field(name, (const char*)start + 2);
    } else {
        copy_name_field(name, opts.map.c_str());
    }

    Entity& h = entities[player_index];
    h.x = (uint16_t)tx;
    h.y = (uint16_t)ty;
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

    discard_pending_text_box();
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
    discard_pending_text_box();
}

void shut_down() {
    release_map_events();
    // Nothing may outlive the run: music, floating texts and records too.
    stop_map_music();
    clear_floating_texts();
    release_entities();
    i_remove_timers();
    i_close();
}
