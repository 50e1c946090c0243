#include "quest/lint_traps.h"

#include <cstdlib>
#include <set>

#include "base/file_read.h"
#include "base/paths.h"
#include "entities/talk.h"
#include "quest/text_check.h"

namespace {

constexpr int HERO_W = 12, HERO_H = 4;   // the hero's collision box
constexpr int NPC_W = 12, NPC_H = 8;     // a character's
constexpr int GRID = 4;                  // the hero's steps keep it on multiples of 4
constexpr int REACH = 3;                 // how far the facing edges may overlap

bool in_span(int edge, int start, int len) { return edge >= start && edge <= start + len; }

bool boxes_overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
    return std::max(ax, bx) < std::min(ax + aw, bx + bw) && std::max(ay, by) < std::min(ay + ah, by + bh);
}

enum Side { Below, Above, LeftOf, RightOf };
const char* const side_names[4] = {"below", "above", "from the left", "from the right"};

// The talk test of the game for a hero at (hx, hy) facing the character
// from `side`.
bool talks(Side side, int hx, int hy, int cx, int cy) {
    switch (side) {
    case Below: {   // hero faces up
        int gap = (cy + NPC_H) - hy;
        return gap >= 0 && gap <= REACH && (in_span(hx, cx, NPC_W) || in_span(hx + HERO_W, cx, NPC_W));
    }
    case Above: {   // faces down
        int gap = (hy + HERO_H) - cy;
        return gap >= 0 && gap <= REACH && (in_span(hx, cx, NPC_W) || in_span(hx + HERO_W, cx, NPC_W));
    }
    case LeftOf: {  // faces right
        int gap = (hx + HERO_W) - cx;
        return gap >= 0 && gap <= REACH && (in_span(hy, cy, NPC_H) || in_span(hy + HERO_H, cy, NPC_H));
    }
    case RightOf: { // faces left
        int gap = (cx + NPC_W) - hx;
        return gap >= 0 && gap <= REACH && (in_span(hy, cy, NPC_H) || in_span(hy + HERO_H, cy, NPC_H));
    }
    }
    return false;
}

// Some grid position the hero can stand on (not inside the character) and talk from.
bool side_reachable(Side side, int cx, int cy) {
    int x0 = (cx - HERO_W - REACH - GRID) / GRID * GRID, y0 = (cy - HERO_H - REACH - GRID) / GRID * GRID;
    for (int hy = y0; hy <= cy + NPC_H + GRID; hy += GRID)
        for (int hx = x0; hx <= cx + NPC_W + GRID; hx += GRID) {
            if (hx < 0 || hy < 0) continue;
            if (boxes_overlap(hx, hy, HERO_W, HERO_H, cx, cy, NPC_W, NPC_H)) continue;
            if (talks(side, hx, hy, cx, cy)) return true;
        }
    return false;
}

std::string cell(int x, int y) { return "cell (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// An event that the single cell of an arriving hero's box sets off at once:
// a warp or teleport, or a door that opens and then warps.
bool goes_off_on_arrival(const MapFileEvent& e) {
    return e.type == 0 || e.type == 1 || (e.type == 2 && e.trigger != 1);
}


}  // namespace

std::string talk_reach_problem(uint16_t x2, uint16_t y2) {
    int cx = x2 / 2, cy = y2 / 2;
    std::string sides;
    for (int s = 0; s < 4; ++s) {
        if (side_reachable((Side)s, cx, cy)) continue;
        if (!sides.empty()) sides += ", ";
        sides += side_names[s];
    }
    if (sides.empty()) return "";
    // The nearest place that answers from all four sides.
    int best_x = -1, best_y = -1, best_d = 1 << 30;
    for (int dy = -GRID; dy <= GRID; ++dy)
        for (int dx = -GRID; dx <= GRID; ++dx) {
            int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0) continue;
            bool all = true;
            for (int s = 0; s < 4 && all; ++s) all = side_reachable((Side)s, x, y);
            int d = dx * dx + dy * dy;
            if (all && d < best_d) {
                best_d = d;
                best_x = x;
                best_y = y;
            }
        }
    std::string msg = "at pixel (" + std::to_string(cx) + ", " + std::to_string(cy) +
                      ") no hero position on the 4-pixel grid can talk to it " + sides;
    if (best_x >= 0)
        msg += "; at (" + std::to_string(best_x) + ", " + std::to_string(best_y) + ") it answers from every side";
    return msg;
}

void lint_map_traps(const std::string& rel, const MapFile& m,
                    const std::function<const MapFile*(const std::string&)>& load,
                    std::vector<LintFinding>& out) {
    for (size_t i = 0; i < m.npcs.size(); ++i) {
        std::string problem = talk_reach_problem(m.npcs[i].x2, m.npcs[i].y2);
        if (!problem.empty()) out.push_back({LintWarning, rel, "character " + std::to_string(i), problem});
    }
    for (size_t i = 0; i < m.events.size(); ++i) {
        const MapFileEvent& e = m.events[i];
        if (e.type > 2 || e.x >= m.width || e.y >= m.height) continue;
        if (e.type == 2 && e.trigger == 1) continue;   // never opens
        const MapFile* target = &m;
        std::string target_rel = rel;
        if (e.type != 1) {
            char name[NAME_FIELD_SIZE];
            copy_name_field(name, e.name.c_str());
            if (!name[0] || !name_is_safe(name)) continue;
            target = load(name);
            target_rel = "Maps/" + std::string(name);
        }
        if (!target) continue;
        for (size_t j = 0; j < target->events.size(); ++j) {
            const MapFileEvent& t = target->events[j];
            if (t.x != e.target_x || t.y != e.target_y || !goes_off_on_arrival(t)) continue;
            out.push_back({LintError, rel,
                           "event " + std::to_string(i) + " at " + cell(e.x, e.y),
                           std::string(EVENT_TYPE_NAMES[e.type]) + " arrives on " + cell(t.x, t.y) + " of " + target_rel +
                               ", where event " + std::to_string(j) + " (" + EVENT_TYPE_NAMES[t.type] +
                               ") goes off at once: the hero is sent on before he can step off"});
            break;
        }
    }
}

void lint_texts(const std::string& dir, const std::map<std::string, MapFile>& maps,
                std::vector<LintFinding>& out) {
    std::set<std::string> names;
    for (const auto& kv : maps) {
        for (const MapFileNpc& n : kv.second.npcs) names.insert(n.text_file);
        for (const MapFileEvent& e : kv.second.events)
            if (e.type == 3) names.insert(e.name);
    }
    for (const std::string& name : names) {
        if (name.empty() || !name_is_safe(name.c_str())) continue;   // reported where it is named
        std::string rel = "Texts/" + name;
        std::vector<unsigned char> bytes;
        // Whole, as the text tools read it; the game pages through any length.
        if (!read_whole_file((dir + "/" + rel).c_str(), TEXT_TOOL_MAX_BYTES + 1, bytes, nullptr,
                             OverLimit::KeepStart))
            continue;
        if (bytes.size() > TEXT_TOOL_MAX_BYTES) {
            out.push_back({LintWarning, rel, "", "is " + size_limit_text(TEXT_TOOL_MAX_BYTES) +
                                                     ": its pages are not checked"});
            continue;
        }
        for (const TextNote& n : check_text_layout(bytes.data(), bytes.size()))
            out.push_back({LintWarning, rel, "page " + std::to_string(n.page) + " line " + std::to_string(n.line), n.message});
    }
}
