/*
 * Finds where the hero can get to by installing the quest's maps into the game's own tables and
 * trying steps, talks and events with the game's own functions, then reports what was not met.
 * flood_quest spreads breadth-first from the start tile and returns the positions, events and
 * characters reached. lint_reach compares that with the map records, texts and stores, and
 * installs maps again to test single figures and arrivals. Both work on shared globals (map cells,
 * entity table, quest_rules), so the rules must be set before a flood, and a test must install the
 * map it asks about.
 */
#include "quest/lint_reach.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <tuple>

#include "base/file_read.h"
#include "base/paths.h"
#include "base/quest_ini.h"
#include "base/records.h"
#include "base/sizes.h"
#include "base/state.h"
#include "entities/behaviour.h"
#include "entities/entity.h"
#include "entities/quest_rules.h"
#include "entities/shop.h"
#include "entities/talk.h"
#include "quest/lint_traps.h"
#include "quest/store_text.h"
#include "world/events.h"
#include "world/map.h"

namespace {

std::string pixel(int x, int y) { return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// A figure parked here never meets the hero's box.
constexpr uint16_t PARKED = 60000;

// A map the game can install: every event inside it, its figures fit.
bool installable(const MapFile& m) {
    // Has to hold before install is called, because install uses each event's x and y as indexes
    // into map_cells. A map of width 20 takes events with x from 0 to 19; one at x 20 rules out
    // the whole map.
    if (m.width == 0 || m.height == 0 || m.npcs.size() + m.monsters.size() > MAP_FIGURE_CAPACITY) return false;
    for (const MapFileEvent& e : m.events)
        if (e.x >= m.width || e.y >= m.height) return false;
    return true;
}

// The map in the world, with the record index of each event and character.
struct Installed {
    std::map<const MapEvent*, size_t> events;
    std::map<const void*, size_t> characters;   // by NpcInfo record
};

// Puts the map into the global tables, then works out which record each live event and character
// came from, since the game functions hand back pointers while findings name record indexes. Call
// it before park_movers: characters are recognised by their position, and parking overwrites that.
Installed install(const MapFile& m) {
    install_map_record(m);
    Installed in;
    for (size_t i = 0; i < m.events.size(); ++i) {
        const MapFileEvent& e = m.events[i];
        in.events[map_cells[e.x][e.y].event] = i;   // a later record for the cell wins
    }
    // Two characters may stand on the same pixel. Each record index is handed out once, so the
    // first matching slot gets record 0 and the second gets record 1, where otherwise both would
    // be taken for record 0.
    std::set<size_t> taken;
    for (int s = 0; s < entity_count; ++s) {
        const Entity& e = entities[s];
        if (e.kind != Character) continue;
        // Records hold positions in half pixels, so they are halved with the fraction dropped
        // before the comparison: x2 of 65 matches an entity at x 32.
        for (size_t j = 0; j < m.npcs.size(); ++j)
            if (!taken.count(j) && e.x == m.npcs[j].x2 / 2 && e.y == m.npcs[j].y2 / 2) {
                taken.insert(j);
                in.characters[e.data] = j;
                break;
            }
    }
    return in;
}

// The table with only the hero, in slot 0 (the table's reset leaves the
// indexes where the last map's sorting put them).
void fresh_hero() {
    reset_entities();
    player_index = 0;
    target_index = 0;
}

// Wanderers and moving monsters do not block the flood.
void park_movers() {
    for (int s = 0; s < entity_count; ++s) {
        Entity& e = entities[s];
        // Only the two low bits of move_class are looked at: a class of 4 gives 4 & 3 = 0 and
        // stays as an obstacle, a class of 5 gives 1 and is parked. A monster without stats is
        // left in place.
        const bool mover = (e.kind == Character && npc_wanders(npc_info(e))) ||
                           (e.kind == Monster && monster_stats(e) && (monster_stats(e)->move_class & 3) != 0);
        if (mover) e.x = e.y = PARKED;
    }
}

// Sets position and box but not the direction, so a caller that tests talking sets dir itself.
void put_hero(int x, int y) {
    Entity& h = hero();
    h.x = (uint16_t)x;
    h.y = (uint16_t)y;
    h.w = HERO_BOX_W;
    h.h = HERO_BOX_H;
}

// A place still to be flooded from, in pixels and not in tiles.
struct Arrival { std::string map; int x, y; };

// The search over the whole quest. Two levels are at work: run takes arrivals off `pending` one by
// one, and visit floods a single map from one of them, adding new arrivals as it meets warps. The
// maps are held by reference and must outlive the flood.
struct Flood {
    const std::map<std::string, MapFile>& maps;
    Reach reach;
    // Warps that lead back and forth would keep the search going for ever. A map is flooded once
    // for each distinct arrival pixel, so it can be visited again from another entrance, where
    // other doors may be opened first.
    std::set<std::tuple<std::string, int, int>> seeds_done;
    std::deque<Arrival> pending;

    explicit Flood(const std::map<std::string, MapFile>& m) : maps(m) {}

    // One visit of a map from (sx, sy): doors opened in it stay open until
    // the hero leaves, so the flood starts again after each.
    void visit(const std::string& name, int sx, int sy) {
        const MapFile& m = maps.at(name);
        // Visits of the same map add to one record, so its sets are the union over all entrances.
        // The reference stays good while other maps are added, as std::map does not move its
        // elements.
        ReachedMap& r = reach.maps[name];
        Installed in = install(m);
        park_movers();
        // Each round starts over at the seed with an empty `seen`, because cells passed by earlier
        // may now lead on through the opened door. The round that opens nothing is the last.
        // Positions found in earlier rounds stay in `r`.
        for (bool opened = true; opened;) {
            opened = false;
            std::set<std::pair<int, int>> seen{{sx, sy}};
            std::deque<std::pair<int, int>> queue{{sx, sy}};
            auto push = [&](int x, int y) {
                if (seen.insert({x, y}).second) queue.push_back({x, y});
            };
            while (!queue.empty() && !opened) {
                // Taken as a copy, since the pop that follows would leave a reference dangling.
                auto [x, y] = queue.front();
                queue.pop_front();
                r.positions.insert({x, y});
                put_hero(x, y);
                // The talk key is read before the event check of a pass.
                for (uint8_t d = 0; d < 4; ++d) {
                    // Who can be talked to depends on the way the hero faces, so all four
                    // directions are tried on each position, even those he could not have arrived
                    // with.
                    hero().dir = d;
                    const int t = talk_partner();
                    if (t >= 0 && in.characters.count(entities[t].data)) r.characters.insert(in.characters[entities[t].data]);
                }
                if (const MapEvent* above = event_above_hero())
                    if ((above->type == Sign || above->type == Shop) && in.events.count(above))
                        r.events_read.insert(in.events[above]);
                // An event that acts on touch ends the work on this position: no step is tried
                // from it, so cells behind a warp count as reached only if another way leads
                // there.
                MapEvent* ev = event_for_box((uint16_t)x, (uint16_t)y, HERO_BOX_W, HERO_BOX_H);
                if (ev && event_acts_on_touch(ev->type, ev->trigger)) {
                    if (in.events.count(ev)) r.events_fired.insert(in.events[ev]);
                    if (ev->type == Warp) {
                        char target[NAME_FIELD_SIZE];
                        copy_name_field(target, ev->name);
                        // Only noted for later: installing the target now would replace the map
                        // this loop is still reading. Targets that are not among the maps are
                        // dropped.
                        if (maps.count(target)) pending.push_back({target, ev->target_x * TILE_SIZE, ev->target_y * TILE_SIZE});
                    } else if (ev->type == Teleport) {
                        // A teleport stays inside the map, so its arrival joins the current queue
                        // and shares this round's opened doors.
                        if (ev->target_x < m.width && ev->target_y < m.height)   // else reported as outside
                            push(ev->target_x * TILE_SIZE, ev->target_y * TILE_SIZE);
                    } else {
                        run_map_event(ev);   // a door opens: its cells change
                        opened = true;
                    }
                    continue;
                }
                // One pass: a step up or down, then one left or right, walking or running.
                for (bool run : {false, true}) {
                    // The hero is put back before each try, so that every step is measured from
                    // (x, y). With the diagonals below, a position yields at most 16 candidates:
                    // four straight and four diagonal moves, each walking and running.
                    for (uint8_t d = 0; d < 4; ++d) {
                        int nx = x, ny = y;
                        put_hero(x, y);
                        if (hero_step_target(d, run, nx, ny)) push(nx, ny);
                    }
                    for (uint8_t v : {Up, Down}) {
                        int qx = x, qy = y;
                        put_hero(x, y);
                        // A blocked step up or down loses nothing: the sideways step alone was
                        // already pushed by the loop above.
                        if (!hero_step_target(v, run, qx, qy)) continue;
                        for (uint8_t h : {Left, Right}) {
                            int nx = qx, ny = qy;
                            put_hero(qx, qy);
                            if (hero_step_target(h, run, nx, ny)) push(nx, ny);
                        }
                    }
                }
            }
        }
    }

    void run(const std::string& map, int x, int y) {
        pending.push_back({map, x, y});
        while (!pending.empty()) {
            Arrival a = pending.front();
            pending.pop_front();
            auto it = maps.find(a.map);
            if (it == maps.end() || !installable(it->second)) continue;
            // The arrival is compared in pixels with the map's full size, and before the seed is
            // recorded. Together with installable this keeps visit from starting outside the map.
            if (a.x >= it->second.width * TILE_SIZE || a.y >= it->second.height * TILE_SIZE) continue;
            if (!seeds_done.insert({a.map, a.x, a.y}).second) continue;
            visit(a.map, a.x, a.y);
        }
    }
};

// Bytes 0 and 1 are the start tile's x and y, and the map name field begins at byte 2. The outputs
// are written only on success, so a caller must not read them after false.
bool read_start(const std::string& dir, std::string& map, int& tx, int& ty) {
    std::vector<uint8_t> prj;
    if (!read_whole_file((dir + "/Engine.prj").c_str(), 4096, prj, nullptr, OverLimit::KeepStart) || prj.size() < START_FILE_SIZE)
        return false;
    char name[NAME_FIELD_SIZE];
    copy_name_field(name, (const char*)prj.data() + 2);
    map = name;
    tx = prj[0];
    ty = prj[1];
    return true;
}

// The world as the tools found it, whatever lint did to it.
struct WorldBack {
    QuestSettings rules = quest_rules;
    ~WorldBack() {
        clear_world();
        quest_rules = rules;
        fresh_hero();
    }
};

// A folder that cannot be opened gives an empty list, and names starting with a dot are left out.
// The sort matters because readdir promises no order, and the findings should come out the same on
// each run.
std::vector<std::string> folder_files(const std::string& path) {
    std::vector<std::string> out;
    DIR* d = opendir(path.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (e->d_name[0] != '.' && stat((path + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(e->d_name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Indexed by event type, so it relies on warp, teleport and door being types 0, 1 and 2. Signs and
// shops have no entry and must be sorted out before a lookup.
const char* const touch_names[] = {"warp", "teleport", "door"};

}  // namespace

// Expects quest_rules to be set by the caller and leaves the last visited map installed. A start
// that cannot be read, or that lies outside an installable map, returns before `started` is set
// and with no maps reached.
Reach flood_quest(const std::string& dir, const std::map<std::string, MapFile>& maps) {
    Flood f{maps};
    std::string start;
    int tx, ty;
    if (!read_start(dir, start, tx, ty)) return f.reach;
    auto it = maps.find(start);
    if (it == maps.end() || !installable(it->second) || tx >= it->second.width || ty >= it->second.height) return f.reach;
    f.reach.started = true;
    fresh_hero();
    f.run(start, tx * TILE_SIZE, ty * TILE_SIZE);
    return f.reach;
}

void lint_reach(const std::string& dir, const std::map<std::string, MapFile>& maps, std::vector<LintFinding>& out) {
    WorldBack back;
    QuestSettings q;
    QuestIniNote problem;
    if (read_quest_ini((dir + "/" + QUEST_INI_NAME).c_str(), q, problem, nullptr) == QuestIniRead::Failed) return;
    // Comes before any map is installed, so that the game functions called below run under this
    // quest's rules.
    quest_rules = q;
    fresh_hero();

    auto error = [&](const std::string& f, const std::string& p, const std::string& m) { out.push_back({LintError, f, p, m}); };
    auto warning = [&](const std::string& f, const std::string& p, const std::string& m) { out.push_back({LintWarning, f, p, m}); };

    // Two records on one cell: the game keeps only the last.
    for (const auto& [name, m] : maps)
        for (size_t i = 0; i < m.events.size(); ++i)
            for (size_t j = i + 1; j < m.events.size(); ++j)
                if (m.events[i].x == m.events[j].x && m.events[i].y == m.events[j].y) {
                    // Each record is paired with the next one on its cell only. With records 0, 1
                    // and 2 on one cell, 0 is reported against 1 and 1 against 2, while 2, the one
                    // the game keeps, gets no finding.
                    error("Maps/" + name, "event " + std::to_string(i) + " at " + lint_cell(m.events[i].x, m.events[i].y),
                          "event " + std::to_string(j) + " lies on the same cell and replaces it: the game keeps "
                          "only the last event of a cell, so event " + std::to_string(i) + " never happens; move one "
                          "of them to a cell of its own");
                    break;
                }

    // Figures that can never take a step, by the game's own step test.
    for (const auto& [name, m] : maps) {
        if (!installable(m)) continue;
        fresh_hero();
        // The movers are not parked here, unlike in the flood: each figure is tested where it was
        // placed, with its neighbours in the way.
        Installed in = install(m);
        for (int s = 0; s < entity_count; ++s) {
            const Entity& e = entities[s];
            bool mover = false;
            std::string place;
            if (e.kind == Character && npc_wanders(npc_info(e)) && in.characters.count(e.data)) {
                mover = true;
                place = "character " + std::to_string(in.characters[e.data]);
            } else if (e.kind == Monster && monster_stats(e) && (monster_stats(e)->move_class & 3) != 0) {
                mover = true;
                for (size_t k = 0; k < m.monsters.size(); ++k)
                    if (m.monsters[k].x == e.x && m.monsters[k].y == e.y) place = "monster " + std::to_string(k);
            }
            if (!mover) continue;
            bool can = false;
            for (uint8_t d = 0; d < 4 && !can; ++d) can = figure_can_step((uint8_t)s, d);
            if (can) continue;
            // A move by (0, 0) asks whether the figure is already blocked where it stands, which
            // tells an overlap apart from walls around it.
            const bool overlaps = entity_blocked((uint8_t)s, 0, 0);
            error("Maps/" + name, place,
                  "at " + pixel(e.x, e.y) + " it can never take a step: " +
                      (overlaps ? "it overlaps another figure" : "the cells around it are blocked for it") +
                      "; move it onto open ground clear of the other figures");
        }
    }

    std::string start;
    int tx = 0, ty = 0;
    Reach reach = flood_quest(dir, maps);
    // The start is read a second time because Reach does not carry it. From here on, `started`
    // vouches that maps.at(start) exists and can be installed.
    if (!reach.started || !read_start(dir, start, tx, ty)) return;   // the start file's own findings say why
    quest_rules = q;

    // The start tile itself.
    {
        const MapFile& m = maps.at(start);
        fresh_hero();
        // The flood left some other map in the tables, or this one with doors open, so the start
        // is judged on a fresh copy.
        install(m);
        park_movers();
        put_hero(tx * TILE_SIZE, ty * TILE_SIZE);
        const MapEvent* ev = event_for_box((uint16_t)(tx * TILE_SIZE), (uint16_t)(ty * TILE_SIZE), HERO_BOX_W, HERO_BOX_H);
        const std::string at = "start tile (" + std::to_string(tx) + ", " + std::to_string(ty) + ") on Maps/" + start;
        if (ev && event_acts_on_touch(ev->type, ev->trigger))
            error("Engine.prj", "byte offset 0", at + " sets off a " + touch_names[ev->type] +
                  " at once: the player never sees the start; start beside it");
        else if (reach.maps[start].positions.size() <= 1)
            error("Engine.prj", "byte offset 0", at + ": the hero cannot take a single step from it (blocked cells or "
                  "figures all around); start on open ground");
    }

    // Arrivals the hero cannot leave.
    for (const auto& [name, m] : maps) {
        if (!reach.maps.count(name)) continue;
        for (size_t i = 0; i < m.events.size(); ++i) {
            const MapFileEvent& e = m.events[i];
            // Only events the flood set off are looked at; an arrival nobody can get to is left to
            // the warnings further down.
            if (!reach.maps[name].events_fired.count(i)) continue;
            std::string target = e.type == Teleport ? name : e.name;
            if (e.type == Sign || e.type == Shop || !maps.count(target) || !installable(maps.at(target))) continue;
            const MapFile& t = maps.at(target);
            if (e.target_x >= t.width || e.target_y >= t.height) continue;
            fresh_hero();
            install(t);
            park_movers();
            const int ax = e.target_x * TILE_SIZE, ay = e.target_y * TILE_SIZE;
            put_hero(ax, ay);
            const MapEvent* at = event_for_box((uint16_t)ax, (uint16_t)ay, HERO_BOX_W, HERO_BOX_H);
            if (at && event_acts_on_touch(at->type, at->trigger)) continue;   // reported as an arrival that goes on at once
            // Four straight directions are enough, because a diagonal begins with a step up or
            // down and fails if that one does.
            bool step = false;
            for (bool run : {false, true})
                for (uint8_t d = 0; d < 4 && !step; ++d) {
                    int nx = ax, ny = ay;
                    put_hero(ax, ay);
                    step = hero_step_target(d, run, nx, ny);
                }
            if (!step)
                error("Maps/" + name, "event " + std::to_string(i) + " at " + lint_cell(e.x, e.y),
                      std::string(touch_names[e.type]) + " arrival " + lint_cell(e.target_x, e.target_y) + " of Maps/" + target +
                          ": the hero cannot take a single step from it (blocked cells or figures all around); "
                          "send him to open ground");
        }
    }

    // What no reachable position meets.
    std::set<std::string> texts_used, stores_used;
    // The end text is shown without any character or sign, so it counts as used from the start.
    if (!q.end_text.empty()) texts_used.insert(q.end_text);
    bool gold_from_monsters = false;
    for (const auto& [name, m] : maps) {
        const std::string rel = "Maps/" + name;
        auto it = reach.maps.find(name);
        if (it == reach.maps.end()) {
            warning(rel, "", "no reachable position leads here (no warp or door the hero can reach names it, and it is "
                             "not the start map): the player never sees this map");
            // The map's texts and stores are not collected either, so a text used only on an
            // unreached map gets its own warning below.
            continue;
        }
        const ReachedMap& r = it->second;
        bool wanderers = false;
        for (const MapFileNpc& n : m.npcs) wanderers = wanderers || (n.flags & 1);
        const std::string maybe = wanderers ? " (a wandering character may block or free a way: the flood ignores them)" : "";
        for (size_t i = 0; i < m.events.size(); ++i) {
            const MapFileEvent& e = m.events[i];
            if (e.x >= m.width || e.y >= m.height) continue;
            const std::string place = "event " + std::to_string(i) + " at " + lint_cell(e.x, e.y);
            if (e.type == Sign || e.type == Shop) {
                // A record replaced by a later one on its cell is in neither set, as install keeps
                // the later index. It is warned about here or below in addition to its error.
                if (r.events_read.count(i)) {
                    (e.type == Sign ? texts_used : stores_used).insert(e.name);
                    continue;
                }
                warning(rel, place, std::string(e.type == Sign ? "sign" : "shop") +
                        ": no reachable hero position has its box just below this cell, so the talk key never reads it" +
                        maybe + "; open the cell below it");
            } else if (event_acts_on_touch(e.type, e.trigger) && !r.events_fired.count(i)) {
                warning(rel, place, std::string(touch_names[e.type]) + ": no reachable hero position sets it off (trigger " +
                        std::to_string(e.trigger) + ")" + maybe + "; open a way to its cell or change its trigger");
            }
        }
        for (size_t i = 0; i < m.npcs.size(); ++i) {
            const MapFileNpc& n = m.npcs[i];
            if (r.characters.count(i)) {
                texts_used.insert(n.text_file);
                continue;
            }
            // The flood parked this character, so it cannot be in r.characters, and the talk test
            // is made up for here against every reached position. Its text counts as used even if
            // the test fails, since it may walk within reach.
            if (n.flags & 1) {
                // It walks about: the game's talk test from where it was placed.
                const Rect c = rect_at(n.x2 / 2, n.y2 / 2, FIGURE_BOX_W, FIGURE_BOX_H);
                bool talks = false;
                for (const auto& p : r.positions)
                    for (uint8_t d = 0; d < 4 && !talks; ++d)
                        talks = talk_reaches(rect_at(p.first, p.second, HERO_BOX_W, HERO_BOX_H), d, c);
                texts_used.insert(n.text_file);
                if (!talks)
                    warning(rel, "character " + std::to_string(i),
                            "at " + pixel(n.x2 / 2, n.y2 / 2) + " no reachable hero position can talk to it where it "
                            "stands; it wanders, so it may walk within reach: place it beside open ground");
                continue;
            }
            // Off the grid it answers from no side at all: that says more.
            const std::string sides = talk_reach_problem(n.x2, n.y2);
            warning(rel, "character " + std::to_string(i),
                    sides.empty() ? "at " + pixel(n.x2 / 2, n.y2 / 2) + " no reachable hero position can talk to it" +
                                        maybe + "; place it beside ground the hero reaches"
                                  : sides);
        }
        // Only maps the hero reaches get this far. One monster with gold on any of them is enough,
        // whether or not he can get to that monster.
        fresh_hero();
        install(m);
        for (int s = 0; s < entity_count; ++s)
            if (entities[s].kind == Monster && kill_gold_of(monster_stats(entities[s])) > 0) gold_from_monsters = true;
    }

    for (const std::string& t : folder_files(dir + "/Texts"))
        if (!texts_used.count(t))
            warning("Texts/" + t, "", "nothing reachable shows this text (no character the hero can talk to, no sign "
                                      "he can read, not the end text)");
    for (const std::string& s : folder_files(dir + "/Store"))
        if (!stores_used.count(s))
            warning("Store/" + s, "", "no shop the hero can reach sells from this store");

    // Without gold from monsters the hero only ever has the starting gold.
    if (gold_from_monsters) return;
    for (const std::string& s : stores_used) {
        // The name comes from a map record and is about to become part of a path, so one that
        // fails the test is not opened.
        if (!name_is_safe(s.c_str())) continue;
        const std::string rel = "Store/" + s;
        std::vector<uint8_t> b;
        if (!read_whole_file((dir + "/" + rel).c_str(), 4096, b, nullptr, OverLimit::KeepStart) || b.empty() ||
            store_looks_like_text(b))
            continue;
        // Both a cut-off last entry and entries beyond STORE_CAPACITY are left out of the price
        // check.
        const int n = std::min<int>(store_whole_entries(b.data(), (long)b.size()), STORE_CAPACITY);
        if (n == 0) continue;
        bool any = false;
        for (int i = 0; i < n; ++i) {
            const StoreEntry e = store_entry(b.data(), i);
            // With 50 starting gold, a price of 50 can be paid, 51 gets a warning, and a negative
            // price does neither. If no entry can be paid, the shop gets an error on top of the
            // warnings.
            if (e.price >= 0 && e.price <= q.gold) any = true;
            else if (e.price > q.gold)
                warning(rel, "entry " + std::to_string(i),
                        "costs " + std::to_string(e.price) + " but the hero never has more than the starting " +
                            std::to_string(q.gold) + " gold (no monster gives gold): lower it, or give gold for kills in " +
                            QUEST_INI_NAME);
        }
        if (!any)
            error(rel, "", "nothing here costs " + std::to_string(q.gold) + " gold or less, and the starting " +
                           std::to_string(q.gold) + " gold is all the hero ever has (no monster gives gold): the shop "
                           "sells nothing; lower a price, or give gold for kills in " + QUEST_INI_NAME);
    }
}
