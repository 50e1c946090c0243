/*
 * Checks a quest folder against the rules the game reads it by and gathers errors and warnings
 * into one list, going on after a problem where it can. lint_quest drives a single Lint object: it
 * checks the start file, settings and fixed pictures, loads the maps, then checks each loaded map
 * and what it names. The checks share that object's caches of parsed maps and picture sizes, so a
 * map or picture needed twice is parsed or measured once. Names found in data files pass through
 * named() before the file behind them is opened. lint_text and lint_json turn the sorted list into
 * output.
 */
#include <allegro.h>

#include "quest/lint.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "base/sizes.h"
#include "base/bytes.h"
#include "base/file_write.h"
#include "base/file_read.h"
#include "base/fixed_pictures.h"
#include "base/json_text.h"
#include "base/state.h"
#include "base/paths.h"
#include "quest/lint_reach.h"
#include "quest/lint_traps.h"
#include "base/picture.h"
#include "base/quest_ini.h"
#include "quest/store_text.h"
#include "core/save_file.h"
#include "world/map.h"
#include "world/events.h"
#include "world/map_file.h"
#include "world/tileset.h"

namespace {

// The start file and the stores are a few dozen bytes: this is far past
// what the game reads of them.
constexpr size_t SMALL_FILE_BYTES = 4096;

// State of one run. It owns the bitmaps in `pictures` and frees them in its destructor, so a copy
// would free them a second time: pass it by reference.
struct Lint {
    std::string dir;
    std::vector<LintFinding> out;
    // A std::map leaves its entries in place when others are added, so a pointer from load_map, or
    // the map check_map is working on, stays valid while further maps are loaded.
    std::map<std::string, MapFile> maps;        // readable maps by name
    // Names whose load has failed. A second request for one returns at once, so its fault is
    // reported a single time however many warps lead there.
    std::set<std::string> unreadable_maps;
    // A size of {-1, -1} marks a picture that could not be read. Reading a path with sizes[rel]
    // before measure() has seen it would insert {0, 0}, which measure() would then take for a
    // picture it had read.
    std::map<std::string, std::pair<int, int>> sizes;   // picture sizes by path
    std::set<std::string> small_sheets;                 // already warned of

    void add(LintSeverity s, const std::string& file, const std::string& place, const std::string& msg) {
        out.push_back({s, file, place, msg});
    }
    void error(const std::string& f, const std::string& p, const std::string& m) { add(LintError, f, p, m); }
    void warning(const std::string& f, const std::string& p, const std::string& m) { add(LintWarning, f, p, m); }

    std::string full(const std::string& rel) const { return dir + "/" + rel; }

    // At most `limit` bytes, through the game's own bounded read; a longer
    // file is reported and only its first `limit` bytes are checked.
    bool read_file(const std::string& rel, std::vector<uint8_t>& bytes, size_t limit) {
        // A missing file, or a folder under that name, gives false without a finding: the caller
        // decides whether that matters. check_start_file makes it an error, while check_store
        // returns quietly because named() has already looked for the file.
        if (!exists(rel)) return false;
        // Asking for one byte over the limit tells a file of exactly the limit from a longer one:
        // with a limit of 4096, a file of 5000 bytes arrives as 4097 and is reported, one of 4096
        // is not.
        if (!read_whole_file(full(rel).c_str(), limit + 1, bytes, nullptr, OverLimit::KeepStart)) return false;
        if (bytes.size() > limit) {
            warning(rel, "", "is " + size_limit_text(limit) + ": only its first " + std::to_string(limit) +
                                 " bytes are checked");
            // Drops the extra byte, so callers never see more than `limit` bytes.
            bytes.resize(limit);
        }
        return true;
    }

    // stat follows links, so a link to a regular file counts as a file; a folder does not.
    bool exists(const std::string& rel) const {
        struct stat st;
        return stat(full(rel).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // Checks a name read from a data file; returns the quest-relative path
    // or "" after reporting why it cannot be used.
    std::string named(const std::string& folder, const std::string& name, const std::string& file,
                      const std::string& place, const char* what) {
        // Asked before the test for an empty name, because its answer is also the message for that
        // case.
        const std::string problem = name_problem(name.c_str(), what);
        if (name.empty()) {
            error(file, place, problem);
            return "";
        }
        // The problem comes back as text with no code for its kind. To recognise a name that
        // climbs out of its folder, the text for ".." is asked for and compared; on a match the
        // message names the folder instead.
        if (!problem.empty()) {
            // The report knows the folder: say which one the name leaves.
            const std::string why = problem == name_problem("..", what)
                                        ? "leaves the " + folder + " folder"
                                        : problem;
            error(file, place, std::string(what) + " name '" + name + "' " + why);
            return "";
        }
        std::string rel = folder + "/" + name;
        if (!exists(rel)) {
            error(file, place, std::string(what) + " '" + rel + "' is missing");
            return "";
        }
        return rel;
    }

    // Reads a picture once; reports it when unreadable. False then.
    bool measure(const std::string& rel, const std::string& user) {
        // The outcome is kept whether it is good or bad. A picture that failed once gives false
        // again without a second finding, so the message names only the first user that asked for
        // it.
        auto it = sizes.find(rel);
        if (it == sizes.end()) {
            std::string err;
            BITMAP* b = load_picture(full(rel).c_str(), &err);
            if (!b) {
                error(rel, "", exists(rel) ? "cannot be read: " + err : "is missing" + (user.empty() ? "" : " (needed by " + user + ")"));
                // Stored before returning, so that the next call neither tries the file again nor
                // reports it again.
                sizes[rel] = {-1, -1};
                return false;
            }
            sizes[rel] = {b->w, b->h};
            destroy_bitmap(b);
            it = sizes.find(rel);
        }
        return it->second.first >= 0;
    }

    static std::string size_text(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

    // A fixed picture is drawn whole on every map: smaller than its layout is an error.
    bool picture(const std::string& rel, int min_w, int min_h, const std::string& user = "") {
        // False means unreadable. A picture that is merely too small is reported and still gives
        // true.
        if (!measure(rel, user)) return false;
        auto [w, h] = sizes[rel];
        if (w < min_w || h < min_h)
            error(rel, "", "is " + size_text(w, h) + " pixels; its layout needs at least " + size_text(min_w, min_h));
        return true;
    }

    // A set's sheet smaller than its layout still gives every cell, those
    // outside it as squares of colour 0: a warning (once), and check_map
    // reports the maps that draw such cells.
    bool sheet(const std::string& rel, int min_w, int min_h, const std::string& user) {
        // measure() has to come first, since it fills the size read on the next line. The insert
        // below succeeds only the first time a path is added, which keeps the warning to one for a
        // sheet that many maps share.
        if (!measure(rel, user)) return false;
        auto [w, h] = sizes[rel];
        if ((w < min_w || h < min_h) && small_sheets.insert(rel).second)
            warning(rel, "", "is " + size_text(w, h) + " pixels, less than its " + size_text(min_w, min_h) +
                    " layout: the cells outside it come out as squares of colour 0");
        return true;
    }

    // Whether the w x h cell at (x, y) of a measured sheet lies wholly in the picture.
    bool cell_inside(const std::string& rel, int x, int y, int w, int h) {
        // Call this only after measure() has returned true for `rel`. The edges are inclusive: a
        // cell with x 75 and width 25 fits a sheet 100 pixels wide.
        auto [pw, ph] = sizes[rel];
        return x + w <= pw && y + h <= ph;
    }

    bool tile_inside(const std::string& tiles, int t) {
        // Tiles are numbered row by row from 0, so tile TILESET_COLUMNS is the first cell of the
        // second row and the tile before it the last cell of the first.
        return cell_inside(tiles, TILE_SIZE * (t % TILESET_COLUMNS), TILE_SIZE * (t / TILESET_COLUMNS), TILE_SIZE,
                           TILE_SIZE);
    }

    std::string picture_named(const std::string& rel) {
        auto [w, h] = sizes[rel];
        return "the " + size_text(w, h) + " pixels of " + rel;
    }

    // Gives the parsed map, or nullptr when it cannot be had; callers then skip the checks that
    // need its size. The pointer belongs to `maps` and lasts as long as this object.
    const MapFile* load_map(const std::string& name) {
        auto it = maps.find(name);
        if (it != maps.end()) return &it->second;
        if (unreadable_maps.count(name)) return nullptr;
        std::string rel = "Maps/" + name;
        std::vector<uint8_t> bytes;
        if (!read_map_bytes(full(rel).c_str(), bytes)) {
            unreadable_maps.insert(name);
            return nullptr;
        }
        // The game's own reading: what it reads past is only a warning.
        MapFile m;
        MapFileNote fault;
        std::vector<MapFileNote> ignored;
        // `fault` is what made the parser give up and becomes an error; `ignored` lists what it
        // read past, and those notes become warnings only when the map as a whole was accepted.
        if (!parse_map_bytes(bytes.data(), bytes.size(), MapStrictness::Tolerant, m, fault, &ignored)) {
            error(rel, "byte offset " + std::to_string(fault.offset), fault.what);
            unreadable_maps.insert(name);
            return nullptr;
        }
        for (const MapFileNote& w : ignored) warning(rel, "byte offset " + std::to_string(w.offset), w.what);
        // The map is moved into the cache, so the address returned is that of the stored copy and
        // not of the local one.
        return &maps.emplace(name, std::move(m)).first->second;
    }

    // Sheets kept for the mask-colour test, read once each.
    std::map<std::string, BITMAP*> pictures;
    ~Lint() {
        // A null entry stands for a sheet that failed to load and has nothing to free.
        for (auto& kv : pictures)
            if (kv.second) destroy_bitmap(kv.second);
    }

    // Whether the w x h rectangle at (x, y) of a readable sheet is all its
    // mask colour: the game draws nothing of it.
    bool all_mask(const std::string& rel, int x, int y, int w, int h) {
        // A failed load is cached as null too, so the file is not tried again for each tile. No
        // finding is made here, because measure() reports unreadable sheets.
        auto it = pictures.find(rel);
        if (it == pictures.end()) it = pictures.emplace(rel, load_picture(full(rel).c_str(), nullptr)).first;
        BITMAP* b = it->second;
        if (!b || x + w > b->w || y + h > b->h) return false;   // reported as outside the sheet
        // Allegro's mask colour depends on the bitmap's depth: index 0 in 8-bit pictures, bright
        // pink in the others. It is therefore asked of this bitmap and not written as a constant.
        const int mask = bitmap_mask_color(b);
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px)
                if (getpixel(b, px, py) != mask) return false;
        return true;
    }

    void check_start_file();
    void check_quest_settings();
    void check_fixed_pictures();
    void check_map(const std::string& name, const MapFile& m);
    void check_tiles_in_sheet(const std::string& rel, const MapFile& m, const std::string& tiles);
    void check_store(const std::string& rel, const std::string& user);
    void check_music(const std::string& rel);
    void check_save_file();
    void check_save_leftovers();
};


void Lint::check_start_file() {
    std::vector<uint8_t> prj;
    if (!read_file("Engine.prj", prj, SMALL_FILE_BYTES)) {
        error("Engine.prj", "", "is missing: the game cannot start");
        return;
    }
    // The size has to be settled before the fields are used: bytes 0 and 1 are the start tile's x
    // and y, and the map's name field begins at byte 2. Extra bytes are only a warning, since the
    // fields can still be read.
    if (prj.size() < START_FILE_SIZE) {
        error("Engine.prj", "", "is " + std::to_string(prj.size()) + " bytes long; it must be " + std::to_string(START_FILE_SIZE));
        return;
    }
    if (prj.size() > START_FILE_SIZE)
        warning("Engine.prj", "", "is " + std::to_string(prj.size()) + " bytes long; bytes after " +
                                      std::to_string(START_FILE_SIZE) + " are ignored");
    char name[NAME_FIELD_SIZE];
    copy_name_field(name, (const char*)prj.data() + 2);
    std::string rel = named("Maps", name, "Engine.prj", "byte offset 2", "start map");
    if (rel.empty()) return;
    const MapFile* m = load_map(name);
    // Tiles count from 0, so on a map 20 wide the last good column is 19 and a start at 20 is
    // outside. When the map did not load there is no size to compare with.
    if (m && (prj[0] >= m->width || prj[1] >= m->height))
        error("Engine.prj", "byte offset 0", "start tile (" + std::to_string(prj[0]) + ", " + std::to_string(prj[1]) +
              ") lies outside the " + std::to_string(m->width) + " x " + std::to_string(m->height) + " map " + name);
}

// Quest.ini through the game's own reader: what stops the game's start is
// an error here, an unknown key a warning; then the files it names.
void Lint::check_quest_settings() {
    QuestSettings q;
    QuestIniNote problem;
    std::vector<QuestIniNote> notes;
    const QuestIniRead got = read_quest_ini(full(QUEST_INI_NAME).c_str(), q, problem, &notes);
    auto place = [](int line) { return line > 0 ? "line " + std::to_string(line) : std::string(); };
    // The notes are passed on before the result is looked at, so warnings gathered ahead of a
    // failure are not lost.
    for (const QuestIniNote& n : notes) warning(QUEST_INI_NAME, place(n.line), n.message);
    if (got == QuestIniRead::Missing) return;
    if (got == QuestIniRead::Failed) {
        error(QUEST_INI_NAME, place(problem.line), problem.message + ": the game cannot start");
        return;
    }
    // named() is called here just for the findings it adds; the path it returns is not needed. An
    // empty setting is allowed and is tested first, as named() would report it.
    if (!q.end_map.empty()) named("Maps", q.end_map, QUEST_INI_NAME, "[end] map", "end map");
    if (!q.end_text.empty()) named("Texts", q.end_text, QUEST_INI_NAME, "[end] text", "end text");
    for (const MonsterKindRule& r : q.kinds)
        if (!exists("Monstersets/" + r.set))
            warning(QUEST_INI_NAME, "[monster " + r.set + " " + std::to_string(r.kind) + "]",
                    "no monster set Monstersets/" + r.set + ": the section never applies");
}

void Lint::check_fixed_pictures() {
    // The same number picks the path and the minimum size, so the FixedPictureId values and the
    // FIXED_PICTURES rows must stay in the same order.
    for (int k = 0; k < FIXED_PICTURE_COUNT; ++k)
        picture(fixed_picture_path(FixedPictureId(k)), FIXED_PICTURES[k].min_w, FIXED_PICTURES[k].min_h);
}

void Lint::check_store(const std::string& rel, const std::string& user) {
    std::vector<uint8_t> b;
    if (!read_file(rel, b, SMALL_FILE_BYTES)) return;
    if (b.empty()) {
        error(rel, "", "is empty; a store file starts with its item count (needed by " + user + ")");
        return;
    }
    if (store_looks_like_text(b)) {   // its "entries" would only be letters read as numbers
        error(rel, "", "looks like text; stores are binary: write them with `engine-tool store`");
        return;
    }
    int n = b[0];
    if (n > STORE_CAPACITY)
        error(rel, "byte offset 0", "holds " + std::to_string(n) + " entries; a shop shows at most " +
                                        std::to_string(STORE_CAPACITY));
    size_t need = STORE_HEADER_BYTES + STORE_ENTRY_BYTES * (size_t)n;
    // Counts the entries that are completely present. The loop below runs to this number and not
    // to n, so a store cut off in its last entry has its earlier entries checked and the broken
    // one left unread.
    const int whole = store_whole_entries(b.data(), (long)b.size());
    if (b.size() < need)
        error(rel, "byte offset " + std::to_string(b.size()), "ends after " + std::to_string(whole) +
              " of its " + std::to_string(n) + " entries (" + std::to_string(need) + " bytes needed)");
    else if (b.size() > need)
        warning(rel, "byte offset " + std::to_string(need), std::to_string(b.size() - need) + " bytes after the last entry are ignored");
    for (int i = 0; i < whole; ++i) {
        const StoreEntry e = store_entry(b.data(), i);
        const int32_t id = e.item, price = e.price;
        std::string place = "entry " + std::to_string(i);
        std::string why = store_item_problem(id);
        // The name is looked up only when the id has no other problem, so an entry gets at most
        // one warning about its item, and separately one about its price.
        if (why.empty() && !store_item_name(id)) why = "item id " + std::to_string(id) + " has no effect when used";
        if (!why.empty()) warning(rel, place, why);
        why = store_price_problem(price);
        if (!why.empty()) warning(rel, place, why);
    }
}

void Lint::check_music(const std::string& rel) {
    std::string err;
    // Loading is the whole test: the music is freed straight away and only the error text of a
    // failed load is used.
    MIDI* m = load_music(full(rel).c_str(), &err);
    if (!m) {
        error(rel, "", "will not play: " + err);
        return;
    }
    destroy_midi(m);
}

void Lint::check_map(const std::string& name, const MapFile& m) {
    std::string rel = "Maps/" + name;
    if (m.npcs.size() + m.monsters.size() > MAP_FIGURE_CAPACITY)
        error(rel, "", std::to_string(m.npcs.size()) + " characters and " + std::to_string(m.monsters.size()) +
              " monsters: a map holds at most " + std::to_string(MAP_FIGURE_CAPACITY) + " together");
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            for (int l = 0; l < 3; ++l) {
                // Cells are stored row by row: on a map 20 wide, column 2 of row 1 is cell 22.
                int t = m.cells[(size_t)y * m.width + x].layer[l];
                if (t >= TILE_COUNT)
                    error(rel, lint_cell(x, y) + " layer " + std::to_string(l), "tile " + std::to_string(t) +
                          " is past the tileset's " + std::to_string(TILE_COUNT) + " tiles");
            }

    std::string tiles = named("Tilesets", m.tileset, rel, "", "tileset");
    // `tiles` stays filled only when the sheet could be measured. Emptying it otherwise switches
    // off the door tile test further down, which would have no sheet size to work with.
    if (!tiles.empty() && sheet(tiles, TILESET_SHEET_W, TILESET_SHEET_H, rel)) check_tiles_in_sheet(rel, m, tiles);
    else tiles.clear();
    // -1 means the set could not be used and turns the kind checks off. Left at 0, it would have
    // each figure on the map reported for a fault that belongs to the set.
    int npc_kinds = -1, monster_kinds = -1;
    std::string chars = named("Charsets", m.charset, rel, "", "character set");
    // A kind takes four rows of 40 pixels, and at most 40 rows count, so ten kinds is the limit. A
    // sheet 400 high has 10 whole rows and gives 2 kinds; the two rows left over do not make a
    // third.
    if (!chars.empty() && sheet(chars, 100, 160, rel)) npc_kinds = std::min(40, sizes[chars].second / 40) / 4;
    std::string mons = named("Monstersets", m.monsterset, rel, "", "monster set");
    // A kind is a column 240 pixels wide and at most four count: a sheet 700 wide gives 2.
    if (!mons.empty() && sheet(mons, 240, 600, rel)) monster_kinds = std::min(4, sizes[mons].first / 240);
    // A map may go without music, so an empty name is passed over here, while an empty tileset or
    // figure set is reported by named().
    if (!m.music.empty()) {
        std::string mus = named("Musics", m.music, rel, "", "music");
        if (!mus.empty()) check_music(mus);
    }

    for (size_t i = 0; i < m.npcs.size(); ++i) {
        const MapFileNpc& n = m.npcs[i];
        std::string place = "character " + std::to_string(i);
        // The tests form one chain, so a character gets at most one finding about its sprites.
        // Kind 2 covers the rectangle from y 320 to 479, 100 pixels wide, and its pixels are
        // examined only once it is known to fit.
        if (npc_kinds >= 0 && n.sprite >= npc_kinds)
            error(rel, place, "kind " + std::to_string(n.sprite) + " is not in " + chars + " (it has " + std::to_string(npc_kinds) + ")");
        // Its rows are all cut whole (kinds count whole rows); its four directions need the full width.
        else if (npc_kinds >= 0 && !cell_inside(chars, 0, 40 * 4 * n.sprite, 4 * 25, 40 * 4))
            error(rel, place, "kind " + std::to_string(n.sprite) + " has sprites outside " + picture_named(chars));
        else if (npc_kinds >= 0 && all_mask(chars, 0, 40 * 4 * n.sprite, 4 * 25, 40 * 4))
            warning(rel, place, "kind " + std::to_string(n.sprite) + " is all the mask colour in " + chars +
                    ": the game draws nothing of this character; paint its rows or pick another kind");
        named("Texts", n.text_file, rel, place, "text file");
        // Characters store doubled coordinates, unlike the monsters below: an x2 of 100 means
        // pixel 50, and the edge compared with the map is 62.
        if (n.x2 / 2 + 12 > m.width * TILE_SIZE || n.y2 / 2 + 8 > m.height * TILE_SIZE)
            warning(rel, place, "stands outside the map");
    }
    for (size_t i = 0; i < m.monsters.size(); ++i) {
        const MapFileMonster& mo = m.monsters[i];
        std::string place = "monster " + std::to_string(i);
        if (monster_kinds >= 0 && mo.sprite >= monster_kinds)
            error(rel, place, "kind " + std::to_string(mo.sprite) + " is not in " + mons + " (it has " + std::to_string(monster_kinds) + ")");
        // Every monster can be struck, so all ten rows of its kind are drawn.
        else if (monster_kinds >= 0 && !cell_inside(mons, 240 * mo.sprite, 0, 240, 10 * 60))
            error(rel, place, "kind " + std::to_string(mo.sprite) + " has sprites outside " + picture_named(mons));
        else if (monster_kinds >= 0 && all_mask(mons, 240 * mo.sprite, 0, 240, 10 * 60))
            warning(rel, place, "kind " + std::to_string(mo.sprite) + " is all the mask colour in " + mons +
                    ": the game draws nothing of this monster; paint its rows or pick another kind");
        // MONSTER_EXP_COUNTED serves both as the limit and as the mask of the low 16 bits: a value
        // of 70000 would count as 4464.
        if (mo.exp > MONSTER_EXP_COUNTED)
            error(rel, place, "experience " + std::to_string(mo.exp) + " is more than the " +
                  std::to_string(MONSTER_EXP_COUNTED) + " a kill can give: the game counts only its low 16 bits (" +
                  std::to_string(mo.exp & MONSTER_EXP_COUNTED) + "); give it 0.." + std::to_string(MONSTER_EXP_COUNTED));
        // Only the low two bits are tested: class 4 leaves 0 and is warned about, class 5 leaves 1
        // and is not.
        if ((mo.move_class & 3) == 0) warning(rel, place, "move class " + std::to_string(mo.move_class) + " never moves");
        if (mo.x + 12 > m.width * TILE_SIZE || mo.y + 8 > m.height * TILE_SIZE) warning(rel, place, "stands outside the map");
    }
    for (size_t i = 0; i < m.events.size(); ++i) {
        const MapFileEvent& e = m.events[i];
        std::string place = "event " + std::to_string(i) + " at " + lint_cell(e.x, e.y);
        if (e.x >= m.width || e.y >= m.height) {
            error(rel, place, "lies outside the " + std::to_string(m.width) + " x " + std::to_string(m.height) + " map");
            // An event off the map gets this one finding; its type, tiles and target are not
            // looked at.
            continue;
        }
        switch (e.type) {
        // Warps and doors share the target check at the end; a door first passes tests of its own.
        // One that never opens leaves the case early, as its tiles and target cannot matter.
        case Warp: case Door: {
            if (e.type == Door && door_never_opens(e.trigger)) {
                warning(rel, place, "door with trigger " + std::to_string(e.trigger) + " never opens");
                break;
            }
            if (e.type == Door) {
                // Kept as a signed int because a value smaller than the step gives a negative
                // upper tile, which the next test has to catch.
                const int upper = e.value - DOOR_UPPER_TILE_STEP;
                if (e.value >= TILE_COUNT || upper < 0)
                    error(rel, place, "door tiles " + std::to_string(e.value) + " and " + std::to_string(upper) + " are not in the tileset");
                else if (!tiles.empty())
                    for (int t : {(int)e.value, upper})
                        if (!tile_inside(tiles, t)) {
                            error(rel, place, "door tile " + std::to_string(t) + " lies outside " + picture_named(tiles));
                            // Leaves only the loop over the two tiles, so the row and the target
                            // of the door are still checked.
                            break;
                        }
                if (e.y < 2) error(rel, place, "an opened door writes the two rows above the hero; row " + std::to_string(e.y) + " leaves no room above the map");
            }
            std::string target = named("Maps", e.name, rel, place, e.type == Warp ? "warp target" : "door target");
            if (target.empty()) break;
            // This may load a map that was not in the cache yet, which is why lint_quest does not
            // walk `maps` itself while checking.
            const MapFile* t = load_map(e.name);
            if (t && (e.target_x >= t->width || e.target_y >= t->height))
                error(rel, place, "arrival tile (" + std::to_string(e.target_x) + ", " + std::to_string(e.target_y) +
                      ") lies outside " + target);
            break;
        }
        case Teleport:
            // A teleport stays on its own map, so the arrival tile is measured against m and no
            // name is looked up.
            if (e.target_x >= m.width || e.target_y >= m.height)
                error(rel, place, "teleport arrival tile lies outside the map");
            break;
        case Sign:
            named("Texts", e.name, rel, place, "sign text");
            break;
        case Shop: {
            std::string store = named("Store", e.name, rel, place, "store file");
            if (!store.empty()) check_store(store, rel);
            break;
        }
        default:
            warning(rel, place, "event type " + std::to_string(e.type) + " does nothing");
        }
    }
}

void Lint::check_tiles_in_sheet(const std::string& rel, const MapFile& m, const std::string& tiles) {
    // Tiles already reported as blank on this map. The warning appears at the first cell that uses
    // the tile; a tile outside the sheet is reported at each cell instead.
    std::set<int> blank_seen;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            for (int l = 0; l < 3; ++l) {
                const int t = m.cells[(size_t)y * m.width + x].layer[l];
                // Tile 0 means empty on layers 1 and 2 only. On layer 0 it is a real tile and goes
                // through the same tests as the others.
                if ((l > 0 && t == 0) || t >= TILE_COUNT) continue;   // empty, or reported above
                const int frames = tile_is_animated(t) ? TILE_ANIM_FRAMES : 1;
                if (!blank_seen.count(t) &&
                    all_mask(tiles, TILE_SIZE * (t % TILESET_COLUMNS), TILE_SIZE * (t / TILESET_COLUMNS), TILE_SIZE, TILE_SIZE)) {
                    blank_seen.insert(t);
                    warning(rel, lint_cell(x, y) + " layer " + std::to_string(l), "tile " + std::to_string(t) +
                            " is all the mask colour in " + tiles + ": the game draws nothing there" +
                            (l == 0 ? " (the last frame shows through)" : "") +
                            ", here and on every cell with it; paint the tile or pick another");
                }
                for (int f = 0; f < frames; ++f) {
                    // Frames lie ten tiles apart: tile 5 is followed by 15 and then 25. The loop
                    // stops at the first frame outside the sheet, so a cell's layer gets one such
                    // error and not one for each frame.
                    const int drawn = t + 10 * f;
                    if (tile_inside(tiles, drawn)) continue;
                    const std::string which = "tile " + std::to_string(t) +
                        (drawn == t ? "" : " animates through tile " + std::to_string(drawn) + ", which");
                    error(rel, lint_cell(x, y) + " layer " + std::to_string(l), which + " lies outside " + picture_named(tiles));
                    break;
                }
            }
}

// A saved game left in the quest: the game would refuse it, or it would
// lead the player to a map that is gone.
void Lint::check_save_file() {
    const char* rel = SAVE_FILE_NAME;
    struct stat st;
    // Having no saved game is normal and gives no finding.
    if (stat(full(rel).c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) {
        error(rel, "", "is not a file: the game cannot save");
        return;
    }
    std::vector<uint8_t> bytes;
    // A byte past a save's size is enough for the game to refuse it.
    if (!read_whole_file(full(rel).c_str(), SAVE_FILE_BYTES + 1, bytes, nullptr, OverLimit::KeepStart)) {
        error(rel, "", "cannot be read");
        return;
    }
    SaveRecord r;
    SaveProblem why;
    // `r` is used only after this succeeds; on failure `why` holds the reason.
    if (!decode_save(bytes.data(), bytes.size(), r, why)) {
        error(rel, "", "the game refuses to load it: " + why.detail);
        return;
    }
    std::string map = named("Maps", r.map, rel, "byte offset 6", "saved map");
    if (map.empty()) return;
    const MapFile* m = load_map(r.map);
    if (!m) {
        // load_map files its own finding under the map, and only on the first try. This one is
        // filed under the save, so that the save's entry shows the trouble as well.
        error(rel, "byte offset 6", "saved map '" + map + "' cannot be read");
        return;
    }
    if (!save_fits_map(r, m->width, m->height, why)) error(rel, "byte offset 86", why.detail);
}

// Earlier versions of the game named a save's temporary file Save.dat.XXXXXX,
// a name a player might give a copy; so the game never removes those, and a
// save killed half-way left one for good. Listed, never deleted.
void Lint::check_save_leftovers() {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> found;
    const std::string prefix = std::string(SAVE_FILE_NAME) + ".";
    while (dirent* e = readdir(d)) {
        struct stat st;
        // The name test comes first, so stat is called only for likely names. Folders are left out
        // even when their name fits.
        if (is_mkstemp_name(e->d_name, prefix) && stat(full(e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(e->d_name);
    }
    closedir(d);
    // readdir promises no order; sorting keeps the report the same from run to run.
    std::sort(found.begin(), found.end());
    for (const std::string& name : found)
        warning(name, "", "looks like the temporary file of a save stopped half-way (earlier versions of the game "
                          "named them so); the game never removes it: delete it unless it is yours");
}


}  // namespace

// Runs the checks in a fixed order: the maps in the folder are loaded before any is checked,
// because the passes over texts, reach and Tiled sources take the whole set. A missing Maps folder
// is an error, but the remaining checks still run on an empty list.
std::vector<LintFinding> lint_quest(const std::string& dir, const std::string& sources) {
    Lint l;
    l.dir = dir;
    l.check_start_file();
    l.check_quest_settings();
    l.check_fixed_pictures();
    // Every map in the folder and its sub-folders, not only the reachable ones.
    std::vector<std::string> names;
    struct stat st;
    if (stat((dir + "/Maps").c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        list_files(dir + "/Maps", "", names, 0);
    else
        l.error("Maps", "", "folder is missing");
    std::sort(names.begin(), names.end());
    // The result is not needed here: the call fills the cache and reports maps that do not parse.
    // Those stay out of l.maps, so the loops below do not meet them.
    for (const std::string& n : names) l.load_map(n);
    // Checking a map may read the maps it leads to: iterate over a copy.
    std::vector<std::string> loaded;
    for (auto& kv : l.maps) loaded.push_back(kv.first);
    for (const std::string& n : loaded) l.check_map(n, l.maps.at(n));
    for (const std::string& n : loaded)
        lint_map_traps("Maps/" + n, l.maps.at(n), [&](const std::string& t) { return l.load_map(t); }, l.out);
    lint_texts(dir, l.maps, l.out);
    lint_reach(dir, l.maps, l.out);
    lint_tiled_sources(dir, l.maps, l.out);
    if (!sources.empty()) {
        // Gathered in a list of its own so that the prefix goes on these findings and not on those
        // from the quest: with sources "work", a file "a.tmx" becomes "work/a.tmx".
        std::vector<LintFinding> more;
        lint_tiled_sources(sources, l.maps, more);
        for (LintFinding& f : more) f.file = sources + "/" + f.file;   // outside the quest: as given
        l.out.insert(l.out.end(), more.begin(), more.end());
    }
    l.check_save_file();
    l.check_save_leftovers();
    // Sorting by file alone with a stable sort brings a file's findings together and keeps them in
    // the order the checks made them.
    std::stable_sort(l.out.begin(), l.out.end(), [](const LintFinding& a, const LintFinding& b) {
        return a.file < b.file;
    });
    return l.out;
}

std::string lint_text(const std::vector<LintFinding>& findings) {
    std::string s;
    for (const LintFinding& f : findings) {
        s += f.severity == LintError ? "error: " : "warning: ";
        s += f.file;
        // A finding about a whole file has an empty place, and its part of the line is dropped:
        // "error: Maps: folder is missing".
        if (!f.place.empty()) s += ": " + f.place;
        s += ": " + f.message + "\n";
    }
    return s;
}

std::string lint_json(const std::vector<LintFinding>& findings) {
    std::string s = "[";
    for (size_t i = 0; i < findings.size(); ++i) {
        const LintFinding& f = findings[i];
        if (i) s += ",";
        // json_string supplies the quotes around each value, so none are written here. The comma
        // goes in front of every finding but the first, which leaves none trailing; an empty list
        // comes out as "[]".
        s += "\n  {\"severity\":" + json_string(f.severity == LintError ? "error" : "warning") +
             ",\"file\":" + json_string(f.file) + ",\"place\":" + json_string(f.place) +
             ",\"message\":" + json_string(f.message) + "}";
    }
    return s + (findings.empty() ? "]" : "\n]");
}
