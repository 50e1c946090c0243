/*
 * Checks a quest for content that loads but plays badly: characters who cannot be talked to from
 * some side, arrivals that set off another event, texts the font or the page layout cannot show,
 * and Tiled sources that paint with another picture than the compiled map. The checks are
 * independent and share no state; the talk check returns its message as a string, the others
 * append to the caller's list of findings. A text, picture or Tiled source that cannot be read is
 * passed over without a finding here. The text check first turns the font sheet into a table of
 * drawn byte codes, then tests each named text against it.
 */
#include <allegro.h>

#include "quest/lint_traps.h"

#include "base/json_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include <pugixml.hpp>
#include <set>

#include "base/file_read.h"
#include "base/fixed_pictures.h"
#include "base/picture.h"
#include "render/font.h"
#include "base/paths.h"
#include "base/rect.h"
#include "base/records.h"
#include "entities/talk.h"
#include "quest/text_check.h"
#include "quest/tmx.h"
#include "world/events.h"

namespace {

constexpr int GRID = 4;   // the hero's steps keep it on multiples of 4
// Far enough around a character to hold every place the talk test takes.
constexpr int SEARCH_MARGIN = HERO_BOX_W + 2 * GRID;

// The order matters: the values index side_names and side_facing, and talk_reach_problem casts 0
// to 3 to this type. A new side needs an entry in both tables and a longer loop.
enum Side { Below, Above, LeftOf, RightOf };
const char* const side_names[4] = {"below", "above", "from the left", "from the right"};
// The way the hero faces to talk from each side.
const uint8_t side_facing[4] = {Up, Down, Right, Left};

// Some grid position the hero can stand on (not inside the character) and
// talk from, by the game's own talk test.
bool side_reachable(Side side, int cx, int cy) {
    const Rect c = rect_at(cx, cy, FIGURE_BOX_W, FIGURE_BOX_H);
    // Dividing and multiplying by GRID puts the first position on a multiple of 4: 50 becomes 48.
    // Negative values round towards zero, which does no harm as negative positions are skipped
    // below.
    int x0 = (cx - SEARCH_MARGIN) / GRID * GRID, y0 = (cy - SEARCH_MARGIN) / GRID * GRID;
    for (int hy = y0; hy <= c.bottom + GRID; hy += GRID)
        for (int hx = x0; hx <= c.right + GRID; hx += GRID) {
            if (hx < 0 || hy < 0) continue;
            const Rect h = rect_at(hx, hy, HERO_BOX_W, HERO_BOX_H);
            // Overlap is ruled out first, since a position inside the character could pass the
            // talk test although the hero cannot stand there. One good position is enough for the
            // side.
            if (!overlap(h, c) && talk_reaches(h, side_facing[side], c)) return true;
        }
    return false;
}




// Which codes the big font draws: a cell on the sheet that is not all the
// mask colour. Without a readable sheet, none (its own finding says why).
std::vector<bool> font_draws(const std::string& dir) {
    std::vector<bool> draws(256, false);
    BITMAP* b = load_picture((dir + "/" + fixed_picture_path(BigFontPicture)).c_str(), nullptr);
    if (!b) return draws;
    // The mask colour depends on the bitmap's colour depth, so it is asked of the loaded picture
    // and not written as a constant.
    const int mask = bitmap_mask_color(b);
    for (int c = 0; c < 256; ++c) {
        int sx, sy;
        // A code without a cell, or whose 16 by 16 cell runs past the edge of the sheet, stays
        // false. The size test also keeps getpixel inside the bitmap.
        if (!glyph_cell((unsigned char)c, sx, sy) || sx + 16 > b->w || sy + 16 > b->h) continue;
        // Both loops stop at the first pixel that differs from the mask, because draws[c] is part
        // of their conditions.
        for (int y = sy; y < sy + 16 && !draws[c]; ++y)
            for (int x = sx; x < sx + 16 && !draws[c]; ++x) draws[c] = getpixel(b, x, y) != mask;
    }
    destroy_bitmap(b);
    return draws;
}

// Characters of a text the font draws nothing for, by line and column.
void check_text_characters(const std::string& rel, const std::vector<unsigned char>& bytes,
                           const std::vector<bool>& draws, std::vector<LintFinding>& out) {
    const std::string s(bytes.begin(), bytes.end());
    int line = 1, column = 1, found = 0;
    constexpr int SHOWN = 8;   // a text in another encoding would list every line
    // The column goes up even after a continue, which is why a line feed sets it to 0: the next
    // character is then column 1.
    for (size_t i = 0; i < s.size(); ++i, ++column) {
        const unsigned char c = s[i];
        if (c == '\n') { ++line; column = 0; continue; }
        // A carriage return is passed over only right before a line feed; a lone one is tested
        // like other bytes. Spaces are blank on purpose, so an empty cell for them is no finding.
        if (c == ' ' || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') || draws[c]) continue;
        // Only a length above 1 is handled as a UTF-8 character. Any other undrawn byte is
        // reported by itself as a hex value.
        const size_t n = c >= 0x80 ? utf8_length(s, i) : 0;
        std::string what;
        char hex[8];
        if (n > 1) {
            int drawn = 0;
            std::string codes;
            for (size_t k = 0; k < n; ++k) {
                std::snprintf(hex, sizeof hex, "%s%02X", k ? " " : "", (unsigned char)s[i + k]);
                codes += hex;
                // The game draws byte by byte, so a two-byte character takes two positions. For C3
                // A9 with a glyph only at A9, the message says 2 positions, 1 of them other
                // glyphs.
                drawn += draws[(unsigned char)s[i + k]] ? 1 : 0;
            }
            what = "the UTF-8 character '" + s.substr(i, n) + "' (bytes " + codes + ") is not in the big font: the game shows " +
                   std::to_string(n) + " positions there, " +
                   (drawn ? std::to_string(drawn) + " of them other glyphs" : std::string("all blank")) +
                   "; write it with characters the font draws";
        } else {
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            what = std::string("byte ") + hex + (c < 32 ? " (a control character)" : "") +
                   " is not drawn by the big font: the game shows a blank position there; remove or replace it";
        }
        // found goes on counting after the eighth finding, so the closing line can tell how many
        // were left out: 11 found gives 8 findings and "3 more".
        if (++found <= SHOWN)
            out.push_back({LintWarning, rel, "line " + std::to_string(line) + " column " + std::to_string(column), what});
        // Steps over the character's remaining bytes; the loop adds the last one. The column moves
        // by one, so columns count characters and not bytes here.
        if (n > 1) i += n - 1;
    }
    if (found > SHOWN)
        out.push_back({LintWarning, rel, "", std::to_string(found - SHOWN) + " more characters the big font does not draw"});
}

}  // namespace

std::string talk_reach_problem(uint16_t x2, uint16_t y2) {
    // Map files store twice the pixel position, so halving gives pixels; an odd value loses its
    // half pixel.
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
    // Tries the 81 pixel positions up to 4 pixels away in each direction. The character need not
    // stand on the hero's grid, so the step is one pixel.
    for (int dy = -GRID; dy <= GRID; ++dy)
        for (int dx = -GRID; dx <= GRID; ++dx) {
            int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0) continue;
            bool all = true;
            for (int s = 0; s < 4 && all; ++s) all = side_reachable((Side)s, x, y);
            // Squared distance is enough to compare: (2, 2) gives 8 and beats (3, 0) with 9. On a
            // tie the first one found stays, the one with the smaller dy, then the smaller dx.
            int d = dx * dx + dy * dy;
            if (all && d < best_d) {
                best_d = d;
                best_x = x;
                best_y = y;
            }
        }
    std::string msg = "at pixel (" + std::to_string(cx) + ", " + std::to_string(cy) +
                      ") no hero position on the 4-pixel grid can talk to it " + sides;
    // best_x is still -1 when no position nearby answers from all four sides; the message then
    // names the sides without a suggestion.
    if (best_x >= 0)
        msg += "; at (" + std::to_string(best_x) + ", " + std::to_string(best_y) + ") it answers from every side";
    return msg;
}

std::string lint_cell(int x, int y) { return "cell (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

void lint_map_traps(const std::string& rel, const MapFile& m,
                    const std::function<const MapFile*(const std::string&)>& load,
                    std::vector<LintFinding>& out) {
    for (size_t i = 0; i < m.events.size(); ++i) {
        const MapFileEvent& e = m.events[i];
        // An event that does not act on touch cannot carry the hero anywhere by being stepped on,
        // and one placed outside the map's width or height cannot be stepped on at all.
        if (!event_acts_on_touch(e.type, e.trigger) || e.x >= m.width || e.y >= m.height) continue;
        // Events that do not lead to another map arrive on this one, so the search starts from the
        // map itself and changes only for those that name a map.
        const MapFile* target = &m;
        std::string target_rel = rel;
        if (event_leads_to_map(e.type)) {
            char name[NAME_FIELD_SIZE];
            copy_name_field(name, e.name.c_str());
            // The name goes into a file path, so an empty or unsafe one is dropped before load is
            // called.
            if (!name[0] || !name_is_safe(name)) continue;
            target = load(name);
            target_rel = "Maps/" + std::string(name);
        }
        if (!target) continue;
        for (size_t j = 0; j < target->events.size(); ++j) {
            const MapFileEvent& t = target->events[j];
            // Coordinates are compared as cells of the target map. An event may match itself here,
            // when its target is its own cell on the same map.
            if (t.x != e.target_x || t.y != e.target_y || !event_acts_on_touch(t.type, t.trigger)) continue;
            out.push_back({LintError, rel,
                           "event " + std::to_string(i) + " at " + lint_cell(e.x, e.y),
                           std::string(EVENT_TYPE_NAMES[e.type]) + " arrives on " + lint_cell(t.x, t.y) + " of " + target_rel +
                               ", where event " + std::to_string(j) + " (" + EVENT_TYPE_NAMES[t.type] +
                               ") goes off at once: the hero is sent on before he can step off"});
            // One finding for each departing event is enough, even when several events share the
            // arrival cell.
            break;
        }
    }
}

void lint_texts(const std::string& dir, const std::map<std::string, MapFile>& maps,
                std::vector<LintFinding>& out) {
    const std::vector<bool> draws = font_draws(dir);
    // A set, so a text named by several characters or signs is checked once, and the findings come
    // in name order. Only a sign's name is taken from the events, as other types use that field
    // differently, for instance for a map.
    std::set<std::string> names;
    for (const auto& kv : maps) {
        for (const MapFileNpc& n : kv.second.npcs) names.insert(n.text_file);
        for (const MapFileEvent& e : kv.second.events)
            if (e.type == Sign) names.insert(e.name);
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
        check_text_characters(rel, bytes, draws, out);
        for (const TextNote& n : check_text_layout(bytes.data(), bytes.size()))
            out.push_back({LintWarning, rel, "page " + std::to_string(n.page) + " line " + std::to_string(n.line), n.message});
    }
}

namespace {


std::string base_name(const std::string& path) {
    // Takes either slash, since paths inside Tiled files may be written with backslashes. A path
    // without a slash is returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    // Keeps the closing slash so that a relative source can be joined straight on: "src/town.tmx"
    // gives "src/", and a file at the root gives "".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

void list_files(const std::string& root, const std::string& prefix, std::vector<std::string>& out, int depth) {
    if (depth > 8) return;   // a loop of links, or a tree no quest has
    DIR* d = opendir((root + "/" + prefix).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        // Besides hidden files this drops "." and "..", which would otherwise send the recursion
        // round in the same folder or up out of the root.
        if (e->d_name[0] == '.') continue;
        std::string rel = prefix.empty() ? e->d_name : prefix + "/" + e->d_name;
        // stat follows links, so a linked folder is entered like a real one; the depth limit is
        // what ends a loop of them.
        struct stat st;
        if (stat((root + "/" + rel).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) list_files(root, rel, out, depth + 1);
        else if (S_ISREG(st.st_mode)) out.push_back(rel);
    }
    // The folder stays open while its subfolders are read, so up to nine handles, for depths 0 to
    // 8, are open at once.
    closedir(d);
}

void lint_tiled_sources(const std::string& root, const std::map<std::string, MapFile>& maps,
                        std::vector<LintFinding>& out) {
    std::vector<std::string> found;
    list_files(root, "", found, 0);
    // readdir gives no fixed order; sorting keeps the findings in the same order on every machine.
    std::sort(found.begin(), found.end());
    for (const std::string& rel : found) {
        if (rel.size() <= 4 || rel.compare(rel.size() - 4, 4, ".tmx") != 0) continue;
        std::string stem = base_name(rel);
        stem = stem.substr(0, stem.size() - 4);
        // Only the file's own name pairs it with a map: "src/town.tmx" goes with "town.map",
        // whatever folder it lies in. Sources without a readable compiled map have nothing to be
        // compared with.
        auto it = maps.find(stem + ".map");
        if (it == maps.end()) continue;
        pugi::xml_document doc;
        if (!doc.load_file((root + "/" + rel).c_str())) continue;   // import-tmx says what is wrong with it
        for (pugi::xml_node ts : doc.child("map").children("tileset")) {
            // pugixml returns empty values for missing nodes and attributes, so these chains need
            // no null checks; a missing image ends as an empty string and is skipped below.
            const std::string source = ts.attribute("source").value();
            std::string image, via;
            if (source.empty()) {
                image = ts.child("image").attribute("source").value();
            } else {
                if (base_name(source) == TMX_ATTRIBUTES_TSX) continue;
                pugi::xml_document tsx;
                // Tiled writes the path of an external tileset relative to the .tmx file, so the
                // folder of that file goes in front.
                if (!tsx.load_file((root + "/" + folder_of(rel) + source).c_str())) continue;
                image = tsx.child("tileset").child("image").attribute("source").value();
                via = " (through " + source + ")";
            }
            if (image.empty() || base_name(image) == TMX_ATTRIBUTES_PICTURE) continue;
            // The map file holds the sheet name in Latin-1 while pugixml gives UTF-8; without the
            // conversion a name with an accent would differ from itself.
            const std::string sheet = latin1_to_utf8(it->second.tileset);
            if (base_name(image) == sheet) continue;
            out.push_back({LintWarning, rel, "tileset",
                           "Tiled paints this map with " + image + via + ", but the compiled Maps/" + it->first +
                               " names Tilesets/" + sheet + ": what Tiled shows is not what the game draws; point the "
                               "tileset's image at Tilesets/" + sheet + " (or convert the map again)"});
        }
    }
}
