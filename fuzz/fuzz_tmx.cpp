// libFuzzer target: the Tiled map importer. tmx_to_map on arbitrary text;
// a map it takes must make a map file the strict reader takes back as the
// same map, and must export to TMX and import again unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "world/map_file.h"
#include "quest/map_writer.h"
#include "quest/tmx.h"

namespace {

// Aborting is how libFuzzer learns of a failure: it treats the signal as a crash and keeps the
// input, and the message on stderr tells which check failed.
[[noreturn]] void finding(const std::string& why) {
    std::fprintf(stderr, "fuzz_tmx: %s\n", why.c_str());
    std::abort();
}

// Field by field, so a mismatch says where.
std::string difference(const MapFile& a, const MapFile& b) {
    if (a.width != b.width || a.height != b.height) return "size";
    // The counts are compared before the loop, since the loop indexes b with a's length and would
    // run past a shorter b. The event, character and monster lists below follow the same order.
    if (a.cells.size() != b.cells.size()) return "cell count";
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const MapFileCell &p = a.cells[i], &q = b.cells[i];
        if (p.layer[0] != q.layer[0] || p.layer[1] != q.layer[1] || p.layer[2] != q.layer[2] ||
            p.attribute != q.attribute)
            return "cell " + std::to_string(i);
    }
    if (a.tileset != b.tileset || a.charset != b.charset || a.monsterset != b.monsterset ||
        a.music != b.music)
        return "a set name";
    if (a.events.size() != b.events.size()) return "event count";
    for (size_t i = 0; i < a.events.size(); ++i) {
        const MapFileEvent &p = a.events[i], &q = b.events[i];
        if (p.x != q.x || p.y != q.y || p.type != q.type || p.target_x != q.target_x ||
            p.target_y != q.target_y || p.trigger != q.trigger || p.name != q.name || p.value != q.value)
            return "event " + std::to_string(i);
    }
    if (a.npcs.size() != b.npcs.size()) return "character count";
    for (size_t i = 0; i < a.npcs.size(); ++i) {
        const MapFileNpc &p = a.npcs[i], &q = b.npcs[i];
        if (p.x2 != q.x2 || p.y2 != q.y2 || p.sprite != q.sprite || p.text_file != q.text_file ||
            p.flags != q.flags)
            return "character " + std::to_string(i);
    }
    if (a.monsters.size() != b.monsters.size()) return "monster count";
    for (size_t i = 0; i < a.monsters.size(); ++i) {
        const MapFileMonster &p = a.monsters[i], &q = b.monsters[i];
        if (p.x != q.x || p.y != q.y || p.sprite != q.sprite || p.hp != q.hp || p.mp != q.mp ||
            p.exp != q.exp || p.spare_byte != q.spare_byte || p.spare_word != q.spare_word ||
            p.defence != q.defence || p.move_class != q.move_class)
            return "monster " + std::to_string(i);
    }
    // An empty string means the maps are equal, which is why callers test diff.empty().
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MapFile map;
    // With the cell list still empty, this odd width is a marker that reveals an importer writing
    // to its output before it has accepted the text.
    map.width = 77;   // must stay untouched on a refusal
    std::string err;
    if (!tmx_to_map(text, map, err)) {
        // compare clamps to the length of err, so an empty or very short message also counts as
        // having no line.
        if (err.compare(0, 5, "line ") != 0) finding("a refusal without its line: " + err);
        if (map.width != 77 || !map.cells.empty()) finding("a refusal changed the map");
        return 0;
    }
    // The cast comes first so that the product is computed in size_t.
    if (map.cells.size() != size_t(map.width) * map.height) finding("cells are not width x height");
    // Characters and monsters count together against one limit, so 20 of one and 13 of the other
    // is a finding.
    if (map.npcs.size() + map.monsters.size() > 32) finding("more entities than the table holds");

    // The map file it makes.
    const std::vector<uint8_t> bytes = write_map_file(map);
    // A separate map keeps the original intact for both comparisons.
    MapFile back;
    if (!parse_map_file(bytes, back, err)) finding("the map file it makes is refused: " + err);
    std::string diff = difference(map, back);
    if (!diff.empty()) finding("the map file differs in " + diff);

    // Out to Tiled and in again.
    std::string tmx;
    // The exported text names its tileset file, so that name is derived from the imported map's
    // own tileset.
    const std::string tsx = tmx_tsx_name(map.tileset);
    if (!map_to_tmx(map, tsx, tmx, err)) finding("map_to_tmx refused an imported map: " + err);
    MapFile again;
    if (!tmx_to_map(tmx, again, err)) finding("its own export is refused: " + err);
    // The comparison is with the first import, not with back, so a loss in the TMX round trip is
    // reported apart from one in the map file.
    diff = difference(map, again);
    if (!diff.empty()) finding("the exported map differs in " + diff);
    return 0;
}
