// engine-tool soak: a long run on random keys with the table invariants
// checked after every pass.
#include <allegro.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "entities/entity.h"
#include "entities/talk.h"
#include "quest/lint_reach.h"
#include "world/events.h"
#include "tools/engine_tool/commands.h"
#include "world/camera.h"
#include "world/map.h"

namespace {

// Runs the game on random keys, tests its state after each pass and compares what the play met
// with what lint's flood finds reachable. cmd_soak reads the quest's maps, floods them, installs
// the key script and the page hook, starts the game and gives check_pass to the main loop.
// check_pass lets note_pass record maps and events in met, then tests the entity table, the target
// pointer and the camera; note_page adds characters as text pages appear. print_coverage reports
// at the end. The records are globals, so with --each-map a forked child fills its own copy.
const char* usage_text =
    "usage: engine-tool soak [--quest DIR] [--passes N] [--seed S] [--each-map]\n"
    "\n"
    "Plays the quest in DIR headless on random keys for N passes (default\n"
    "100000), checking the entity table and the camera after every pass.\n"
    "Exits with status 1 at the first broken invariant. Then says which of the\n"
    "maps, events and characters lint finds reachable the play met.\n"
    "  --each-map   one run of N passes from each reachable map in turn (from a\n"
    "               position lint finds the hero can reach on it)\n";

uint64_t rand_state = 0x9E3779B97F4A7C15ull;
// A 64-bit xorshift. A state of 0 would stay 0 for ever, so the start value must not be 0. The
// result drops the 11 lowest bits and keeps the next 32.
uint32_t next_random() {
    rand_state ^= rand_state << 13;
    rand_state ^= rand_state >> 7;
    rand_state ^= rand_state << 17;
    return (uint32_t)(rand_state >> 11);
}

// Each step holds its keys for 1 to 12 passes, so the script covers at least the passes asked for
// and at most 11 more. The keys of a step come from different parts of one draw: r = 70 holds
// right (70 / 10 = 7, 7 % 4 = 3) and also down, since 70 % 7 is 0 and 70 / 70 = 1.
std::vector<ScriptStep> random_script(long passes) {
    const int arrows[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    std::vector<ScriptStep> steps;
    long total = 0;
    while (total < passes) {
        ScriptStep st{(int)(1 + next_random() % 12), {}, {}};
        uint32_t r = next_random();
        if (r % 10 < 7) st.keys.push_back(arrows[(r / 10) % 4]);
        if (r % 7 == 0) st.keys.push_back(arrows[(r / 70) % 4]);
        if ((r >> 8) % 4 == 0) st.keys.push_back(KEY_X);
        if ((r >> 12) % 5 == 0) st.keys.push_back(KEY_Z);
        if ((r >> 16) % 23 == 0) st.keys.push_back(KEY_A);
        if ((r >> 20) % 29 == 0) st.keys.push_back(KEY_S);
        if ((r >> 24) % 97 == 0) st.keys.push_back(KEY_F2);
        if ((r >> 26) % 89 == 0) st.keys.push_back(KEY_F3);
        steps.push_back(st);
        total += st.count;
    }
    return steps;
}

long failures = 0;
long wanted_passes = 0;

// What the play met, against what lint's flood reaches.
std::map<std::string, MapFile> quest_maps;
// Events and characters are pairs of a map's file name and an index into that MapFile's lists, the
// numbering print_coverage uses to look up the flood's entries.
struct Met {
    std::set<std::string> maps;
    std::set<std::pair<std::string, size_t>> events, characters;
};
Met met;
std::string last_map;
int last_x = -1, last_y = -1;

// The last record of a cell, as the game keeps it.
long event_record(const MapFile& m, int cx, int cy) {
    long found = -1;
    for (size_t i = 0; i < m.events.size(); ++i)
        if (m.events[i].x == cx && m.events[i].y == cy) found = (long)i;
    return found;
}

// The hero jumped or changed map: the warp, door or teleport near where it
// stood that leads to where it is now.
void note_arrival(const std::string& from, int px, int py, const std::string& to, int x, int y) {
    auto it = quest_maps.find(from);
    if (it == quest_maps.end()) return;
    const MapFile& m = it->second;
    for (size_t i = 0; i < m.events.size(); ++i) {
        const MapFileEvent& e = m.events[i];
        const std::string target = e.type == Teleport ? from : e.name;
        if (!event_acts_on_touch(e.type, e.trigger) || target != to) continue;
        if (e.target_x * 16 != x || e.target_y * 16 != y) continue;
        // Two cells of slack on each axis, since the position is the one noted a pass earlier: a
        // hero last seen at x = 100 matches an event in column 5 (80, 20 away) but not one in
        // column 4 (64, 36 away).
        if (std::abs(e.x * 16 - px) > 32 || std::abs(e.y * 16 - py) > 32) continue;
        met.events.insert({from, i});
    }
}

void note_pass() {
    const Entity& h = hero();
    const std::string map = current_map_name;
    met.maps.insert(map);
    // More than one cell in one pass counts as a jump. The last position is updated after this
    // test, as note_arrival needs the old one.
    if (!last_map.empty() && (map != last_map || std::abs(h.x - last_x) > 16 || std::abs(h.y - last_y) > 16))
        note_arrival(last_map, last_x, last_y, map, h.x, h.y);
    last_map = map;
    last_x = h.x;
    last_y = h.y;
    auto it = quest_maps.find(map);
    if (it == quest_maps.end()) return;
    if (const MapEvent* ev = event_above_hero())
        if (ev->type == Sign || ev->type == Shop) {
            // One pixel up decides the row at a cell's edge: y = 96 gives row 5, where 96 / 16
            // would give 6.
            const long i = event_record(it->second, h.x / 16, (h.y - 1) / 16);
            if (i >= 0) met.events.insert({map, (size_t)i});
        }
}

// A page shown: the character the hero faces, when it was a talk.
void note_page() {
    const int t = talk_partner();
    if (t < 0) return;
    auto it = quest_maps.find(current_map_name);
    const NpcInfo* info = npc_info(entities[t]);
    if (it == quest_maps.end() || !info) return;
    // Matched by text file and sprite, so two characters alike in both are marked together after a
    // talk with one.
    for (size_t j = 0; j < it->second.npcs.size(); ++j)
        if (it->second.npcs[j].text_file == info->text_file && it->second.npcs[j].sprite == info->sprite)
            met.characters.insert({current_map_name, j});
}

// Maps that cannot be read or parsed are left out without a message; the functions above look
// names up with find and pass over them. The path is relative, so cmd_soak has to enter the quest
// folder first.
void read_quest_maps() {
    DIR* d = opendir("Maps");
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::vector<unsigned char> bytes;
        std::string err;
        MapFile m;
        if (read_map_bytes((std::string("Maps/") + e->d_name).c_str(), bytes) &&
            read_game_map(bytes.data(), (long)bytes.size(), m, err))
            quest_maps[e->d_name] = std::move(m);
    }
    closedir(d);
}

std::string listed(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size() && i < 12; ++i) s += (i ? ", " : "") + names[i];
    if (names.size() > 12) s += ", and " + std::to_string(names.size() - 12) + " more";
    return s;
}

void print_coverage(const Reach& reach) {
    std::vector<std::string> maps_missed, events_missed, chars_missed;
    size_t events = 0, chars = 0, maps_met = 0;
    for (const auto& [name, r] : reach.maps) {
        const MapFile& m = quest_maps.at(name);
        if (met.maps.count(name)) ++maps_met;
        else maps_missed.push_back(name);
        std::set<size_t> reachable(r.events_fired.begin(), r.events_fired.end());
        reachable.insert(r.events_read.begin(), r.events_read.end());
        for (size_t i : reachable) {
            ++events;
            if (!met.events.count({name, i}))
                events_missed.push_back(name + " event " + std::to_string(i) + " at cell (" +
                                        std::to_string(m.events[i].x) + ", " + std::to_string(m.events[i].y) + ")");
        }
        for (size_t j : r.characters) {
            ++chars;
            if (!met.characters.count({name, j})) chars_missed.push_back(name + " character " + std::to_string(j));
        }
    }
    auto line = [](const char* what, size_t got, size_t of, const std::vector<std::string>& missed) {
        std::printf("soak: %s %zu of %zu reachable%s%s%s\n", what, got, of, missed.empty() ? "" : " (never: ",
                    listed(missed).c_str(), missed.empty() ? "" : ")");
    };
    line("maps", maps_met, reach.maps.size(), maps_missed);
    line("events", events - events_missed.size(), events, events_missed);
    line("characters talked to", chars - chars_missed.size(), chars, chars_missed);
}

void check_pass(long pass) {
    note_pass();
    std::string why;
    bool ok = entity_table_consistent(why);
    // The view is 20 by 15 cells of 16 pixels. A map 30 cells wide lets the camera go to (30 - 20)
    // * 16 = 160; one narrower than the view pins it at 0.
    int cx_max = map_width > 20 ? (map_width - 20) * 16 : 0;
    int cy_max = map_height > 15 ? (map_height - 15) * 16 : 0;
    // A later test runs only while ok still holds, so entities is indexed after the table has
    // passed and the index is known to be below entity_count.
    if (ok && menu_state == MenuTarget &&
        (target_index >= entity_count || entities[target_index].kind != Monster)) {
        why = "the target pointer is open on slot " + std::to_string(target_index) + ", not a live monster";
        ok = false;
    }
    if (ok && (camera_x > cx_max || camera_y > cy_max)) {
        why = "camera (" + std::to_string(camera_x) + ", " + std::to_string(camera_y) + ") past (" +
              std::to_string(cx_max) + ", " + std::to_string(cy_max) + ")";
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "engine-tool soak: pass %ld on %s: %s\n", pass, current_map_name, why.c_str());
        ++failures;
        i_exit(1);
    }
    // Pauses use up script time, so the script is longer than needed and
    // the run is ended here.
    if (pass >= wanted_passes) i_force_key(KEY_ESC, true);
}

}  // namespace

int cmd_soak(int argc, char** argv) {
    std::string quest = ".";
    long passes = 100000;
    bool each_map = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (a == "--each-map") {
            each_map = true;
            continue;
        }
        if ((a == "--quest" || a == "--passes" || a == "--seed") && i + 1 < argc) {
            const char* v = argv[++i];
            // Seed 0 becomes state 1 through the + 1 below; a plain product would leave 0, on
            // which next_random sticks.
            if (a == "--quest") quest = v;
            else if (a == "--passes") passes = std::atol(v);
            else rand_state = std::strtoull(v, nullptr, 10) * 0x9E3779B97F4A7C15ull + 1;
        } else {
            std::fprintf(stderr, "engine-tool soak: bad argument '%s'\n%s", a.c_str(), usage_text);
            return 2;
        }
    }
    if (passes < 1) {
        std::fprintf(stderr, "engine-tool soak: --passes must be at least 1\n");
        return 2;
    }
    if (chdir(quest.c_str()) != 0) {
        std::fprintf(stderr, "engine-tool soak: cannot enter quest folder %s\n", quest.c_str());
        return 1;
    }
    i_init_virtual();
    read_quest_maps();
    const Reach reach = flood_quest(".", quest_maps);
    // The first arrival on each reachable map, in the flood's order of names.
    std::vector<std::pair<std::string, std::pair<int, int>>> starts{{"", {0, 0}}};
    // The empty name stands for a single run from the game's own start. With --each-map a map
    // without positions gets no run.
    if (each_map) {
        starts.clear();
        for (const auto& [name, r] : reach.maps)
            if (!r.positions.empty()) starts.push_back({name, *r.positions.begin()});
    }
    int status = 0;
    for (const auto& start : starts) {
        // Each run in a process of its own: the game's start-up runs once a process.
        const pid_t child = each_map ? fork() : 0;
        if (child < 0) {
            std::perror("engine-tool soak: fork");
            return 1;
        }
        if (child > 0) {
            int st = 0;
            // Waiting here makes the runs go one after the other. A child that fails turns the
            // status to 1 and the next map is still played.
            waitpid(child, &st, 0);
            if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = 1;
            continue;
        }
        wanted_passes = passes;
        // A forked child starts with the parent's random state, which the parent does not advance,
        // so the runs from all maps get the same script.
        i_set_script(random_script(2 * passes + 100));
        text_page_shown = note_page;
        auto t0 = std::chrono::steady_clock::now();
        start_up_from(StartOptions{});
        if (!start.first.empty()) {
            load_map(start.first.c_str());
            hero().x = (uint16_t)start.second.first;
            hero().y = (uint16_t)start.second.second;
            place_camera(start.second.first / 16, start.second.second / 16);
            std::printf("soak: from %s at pixel (%d, %d)\n", start.first.c_str(), start.second.first, start.second.second);
        }
        run_main_loop(check_pass);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("soak: %ld passes, %.0f passes per second, last map %s, invariants held\n",
                    passes_run, passes_run / (secs > 0 ? secs : 1), current_map_name);
        print_coverage(reach);
        // The _Exit below does not flush stdio, so without this the report could be lost when
        // stdout is a pipe or a file.
        std::fflush(stdout);
        unload_assets();
        shut_down();
        // Ends the child here, or it would go on with the starts meant for its parent.
        if (each_map) std::_Exit(0);
    }
    return status;
}
