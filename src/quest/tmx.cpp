// Tiled map (TMX) reading and writing. Reading is strict: anything the map
// file cannot hold, or that we would silently drop, is an error naming the
// line, so a conversion never half-succeeds.
#include "quest/tmx.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "base/bytes.h"
#include "base/sizes.h"
#include "world/tileset.h"

namespace {

constexpr uint32_t GID_FLAG_BITS = 0xF0000000u;  // Tiled's flip and rotate bits
// The index is the one used in MapFileCell's layer array, for reading and for writing, so a new
// order here would swap the tile planes of the maps.
const char* const LAYER_NAMES[3] = {"ground", "middle", "top"};

// ---- errors with line numbers -------------------------------------------

struct Lines {
    std::vector<size_t> starts{0};
    explicit Lines(const std::string& text) {
        for (size_t i = 0; i < text.size(); i++)
            if (text[i] == '\n') starts.push_back(i + 1);
    }
    size_t line_of(ptrdiff_t offset) const {
        if (offset < 0) return 0;
        return size_t(std::upper_bound(starts.begin(), starts.end(), size_t(offset)) -
                      starts.begin());
    }
};

// Thrown by Ctx::fail_at from any depth of the reader and caught in tmx_to_map, so it does not
// reach the callers of this module.
struct Failure {
    std::string message;
};

// Holds a reference, so the Lines must outlive it. Both fail methods never return, which lets the
// readers use a value right after its check without an else.
struct Ctx {
    const Lines& lines;
    [[noreturn]] void fail_at(ptrdiff_t offset, const std::string& what) const {
        throw Failure{"line " + std::to_string(lines.line_of(offset)) + ": " + what};
    }
    [[noreturn]] void fail(const pugi::xml_node& n, const std::string& what) const {
        // The offset counts from the start of the loaded buffer, so Lines has to be built from
        // that same text.
        fail_at(n.offset_debug(), what);
    }
};

// ---- text helpers --------------------------------------------------------

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A whole number, also written as "12.0" (Tiled writes floats after some
// hand edits), but nothing fractional.
bool parse_integer(const char* s, long long& out) {
    while (is_space(*s)) s++;
    // pugixml gives "" for a missing attribute, so this is also how a required number that is
    // absent gets refused.
    if (!*s) return false;
    char* end = nullptr;
    // strtoll shows overflow only in errno, which it does not clear by itself.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    bool ok = !errno && end != s;
    if (ok) {
        while (is_space(*end)) end++;
        ok = !*end;
    }
    // "12.0" stops strtoll at the point and is read again as a double. So is a number too long for
    // strtoll, which then fails the size limit below.
    if (!ok) {
        double d = std::strtod(s, &end);
        if (end == s) return false;
        while (is_space(*end)) end++;
        // Up to 9e15 a double holds every whole number exactly (the limit is 2 to the 53rd, about
        // 9.007e15), so the cast below changes nothing.
        if (*end || !std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9e15) return false;
        v = (long long)d;
    }
    out = v;
    return true;
}

// For object positions, which may be fractional. out keeps its old value on failure.
bool parse_number(const char* s, double& out) {
    char* end = nullptr;
    double d = std::strtod(s, &end);
    if (end == s || !std::isfinite(d)) return false;
    while (*end == ' ') end++;
    if (*end) return false;
    out = d;
    return true;
}

// Takes ASCII and two-byte sequences that end at U+00FF or below. On failure out holds the part
// converted so far.
bool utf8_to_latin1(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); i++) {
        unsigned char c = (unsigned char)in[i];
        if (c < 0x80) {
            out += char(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < in.size() &&
                   ((unsigned char)in[i + 1] & 0xC0) == 0x80) {
            // For the bytes C3 A9, 3 << 6 | 0x29 is 0xE9, the Latin-1 e with an acute accent.
            unsigned cp = (c & 0x1Fu) << 6 | ((unsigned char)in[i + 1] & 0x3Fu);
            // Below 0x80 it is an overlong form, which would let C0 80 in as a NUL; above 0xFF
            // Latin-1 has no such character.
            if (cp < 0x80 || cp > 0xFF) return false;
            out += char(cp);
            i++;
        } else {
            return false;
        }
    }
    return true;
}

std::string lower(std::string s) {
    // tolower needs a value of unsigned char; a negative char from an accented letter would be
    // undefined.
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// "dir/Attributes.tsx" -> "attributes"
std::string stem(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    // A dot in first place is part of the name, so ".tsx" stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    return lower(base);
}

// ---- properties ---------------------------------------------------------

struct Property {
    std::string name;
    // Still UTF-8 text as written; int_property and name_property convert it when asked.
    std::string value;
    // Kept so that an error about the value can name the property's own line.
    pugi::xml_node node;
    // Set by the readers that ask for the property, and tested by no_unused at the end.
    bool used = false;
};

std::vector<Property> read_properties(const Ctx& ctx, const pugi::xml_node& owner) {
    std::vector<Property> props;
    for (pugi::xml_node group : owner.children("properties")) {
        for (pugi::xml_node p : group.children()) {
            // Comments between the properties are nodes too, but not elements.
            if (p.type() != pugi::node_element) continue;
            if (std::strcmp(p.name(), "property")) ctx.fail(p, "unexpected <" + std::string(p.name()) + "> in <properties>");
            Property prop;
            prop.name = p.attribute("name").value();
            if (prop.name.empty()) ctx.fail(p, "a property without a name");
            pugi::xml_attribute v = p.attribute("value");
            // Tiled writes a string of several lines as the element's text instead of a value
            // attribute.
            prop.value = v ? v.value() : p.text().get();
            prop.node = p;
            // find_property returns the first match, so a second one would be lost without a word.
            for (const Property& q : props)
                if (q.name == prop.name) ctx.fail(p, "property '" + prop.name + "' is given twice");
            props.push_back(prop);
        }
    }
    return props;
}

// The pointer goes into the vector and holds only while nothing is added to it.
Property* find_property(std::vector<Property>& props, const char* name) {
    for (Property& p : props)
        if (p.name == name) return &p;
    return nullptr;
}

// Reads an integer property into [lo, hi]; absent means `fallback`.
long long int_property(const Ctx& ctx, std::vector<Property>& props, const char* name,
                       long long lo, long long hi, long long fallback) {
    Property* p = find_property(props, name);
    if (!p) return fallback;
    // Marked before the value is checked, though a bad value ends the whole reading anyway.
    p->used = true;
    long long v;
    if (!parse_integer(p->value.c_str(), v))
        ctx.fail(p->node, "property '" + std::string(name) + "' is not a whole number: '" +
                              p->value + "'");
    // The callers cast the result to the field's type and rely on lo and hi being within it.
    if (v < lo || v > hi)
        ctx.fail(p->node, "property '" + std::string(name) + "' = " + std::to_string(v) +
                              " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

// A name property: Latin-1 text of at most 79 bytes.
bool name_property(const Ctx& ctx, std::vector<Property>& props, const char* name,
                   std::string& out) {
    // An absent property returns false and leaves out alone. One that is present but empty returns
    // true and sets out to "".
    Property* p = find_property(props, name);
    if (!p) return false;
    p->used = true;
    std::string latin;
    if (!utf8_to_latin1(p->value, latin))
        ctx.fail(p->node, "property '" + std::string(name) +
                              "' has a character outside Latin-1 (file names are 8-bit)");
    // Counted after the conversion, so an accented letter takes one byte here and not the two it
    // has in the file.
    if (latin.size() > 79)
        ctx.fail(p->node, "property '" + std::string(name) + "' is " +
                              std::to_string(latin.size()) + " bytes long; at most 79 fit");
    if (latin.find('\0') != std::string::npos)
        ctx.fail(p->node, "property '" + std::string(name) + "' holds a NUL character");
    out = latin;
    return true;
}

// An object's name from its property, else from the object's own name
// (Tiled shows that one on the map); `too_long` when it does not fit.
void object_name(const Ctx& ctx, const pugi::xml_node& obj, std::vector<Property>& props,
                 const char* name, std::string& out, const char* too_long) {
    // A property that is present but empty still wins over the object's own name.
    if (name_property(ctx, props, name, out)) return;
    std::string plain = obj.attribute("name").value();
    if (!utf8_to_latin1(plain, out) || out.size() > 79) ctx.fail(obj, too_long);
}

// Has to come after every property of the owner has been asked for, since a name not yet read
// looks unknown. A misspelt name is thus an error rather than a silent default.
void no_unused(const Ctx& ctx, const std::vector<Property>& props, const std::string& owner) {
    for (const Property& p : props)
        if (!p.used) ctx.fail(p.node, "unknown property '" + p.name + "' on " + owner);
}

// ---- layer data ---------------------------------------------------------

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Also the answer for '=' and white space, which base64_decode handles before it asks.
    return -1;
}

// Skips white space, which Tiled puts around the data. Padding may be left out, since the caller
// checks the length of the result.
bool base64_decode(const char* s, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0, pad = 0;
    for (; *s; s++) {
        char c = *s;
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            pad++;
            continue;
        }
        // Nothing but white space and more padding may follow the first '='.
        if (pad) return false;
        int v = base64_value(c);
        if (v < 0) return false;
        // Each character adds six bits at the low end, and a byte leaves once eight are waiting.
        // "AQ==" gives 0 and 16: twelve bits, of which the upper eight make the byte 1 and the
        // last four are dropped. Old bits run off the top of acc or are cut by the cast.
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return pad <= 2;
}

// Inflates zlib (window_bits 15) or gzip (31) data of exactly `expect` bytes.
bool inflate_exact(const std::vector<uint8_t>& in, int window_bits, size_t expect,
                   std::vector<uint8_t>& out, std::string& why) {
    // One byte more than wanted, so that data which is too long shows itself instead of just
    // filling the buffer.
    out.assign(expect + 1, 0);
    // Zeroed fields make zlib use its own memory functions.
    z_stream z{};
    if (inflateInit2(&z, window_bits) != Z_OK) {
        why = "cannot start the decompressor";
        return false;
    }
    // next_in is not const in zlib's default declaration, but inflate does not write to the input.
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // Input and room for the output are both complete, so one call with Z_FINISH is enough, and
    // anything other than Z_STREAM_END is a failure.
    int rc = inflate(&z, Z_FINISH);
    size_t got = out.size() - z.avail_out;
    // Called before the results are judged, so that each return below has already freed the state.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        why = rc == Z_OK || rc == Z_BUF_ERROR ? "compressed data is longer than the layer"
                                               : "compressed data is corrupt";
        // Z_BUF_ERROR means that either side ran out. With room left in out it was the input, so
        // the data is cut short rather than too long.
        if (rc == Z_BUF_ERROR && got < out.size()) why = "compressed data ends early";
        return false;
    }
    // A stream can end properly and still hold too little, or just the one spare byte too much.
    if (got != expect) {
        why = "layer data holds " + std::to_string(got / 4) + " tiles, expected " +
              std::to_string(expect / 4);
        return false;
    }
    out.resize(expect);
    return true;
}

// Returns exactly width * height raw gids, row by row, from any of the three encodings. The flip
// bits are still in them; read_map tests those and subtracts the firstgid.
std::vector<uint32_t> read_layer_data(const Ctx& ctx, const pugi::xml_node& layer,
                                      int width, int height) {
    std::string lname = layer.attribute("name").value();
    pugi::xml_node data = layer.child("data");
    if (!data) ctx.fail(layer, "layer '" + lname + "' has no <data>");
    if (data.child("chunk")) ctx.fail(data, "infinite maps (chunked layer data) are not supported");
    // At most 255 * 255 = 65025, as read_map has limited both sides.
    size_t count = size_t(width) * size_t(height);
    std::string enc = data.attribute("encoding").value();
    std::string comp = data.attribute("compression").value();
    std::vector<uint32_t> gids;
    gids.reserve(count);

    if (enc.empty()) {
        if (!comp.empty()) ctx.fail(data, "compression without an encoding");
        for (pugi::xml_node t : data.children("tile")) {
            // A <tile> without a gid is an empty cell, gid 0.
            long long v = 0;
            pugi::xml_attribute g = t.attribute("gid");
            if (g && !parse_integer(g.value(), v)) ctx.fail(t, "tile gid is not a number");
            if (v < 0 || v > 0xFFFFFFFFll) ctx.fail(t, "tile gid out of range");
            if (gids.size() == count)
                ctx.fail(t, "layer '" + lname + "' holds more than " + std::to_string(count) + " tiles");
            gids.push_back(uint32_t(v));
        }
    } else if (enc == "csv") {
        if (!comp.empty()) ctx.fail(data, "CSV layer data cannot be compressed");
        pugi::xml_node text = data.first_child();
        const char* s = data.child_value();
        // Where the text starts in the file. The distance of a token from s is added to it, so an
        // error can name a line inside the data and not just that of <data>.
        ptrdiff_t base = text ? text.offset_debug() : data.offset_debug();
        const char* p = s;
        while (true) {
            while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') p++;
            if (!*p) break;
            // A token ends at a comma or white space, so "1,,2" yields an empty one in the middle,
            // which is refused below.
            const char* tok = p;
            while (*p && *p != ',' && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') p++;
            std::string t(tok, size_t(p - tok));
            char* end = nullptr;
            errno = 0;
            // strtoull accepts a minus sign and wraps the value round, so the sign is tested for
            // separately.
            unsigned long long v = std::strtoull(t.c_str(), &end, 10);
            if (t.empty() || *end || errno || v > 0xFFFFFFFFull || t[0] == '-')
                ctx.fail_at(base + (tok - s), "layer '" + lname + "': '" + t + "' is not a tile gid");
            if (gids.size() == count)
                ctx.fail_at(base + (tok - s), "layer '" + lname + "' holds more than " +
                                                  std::to_string(count) + " tiles");
            gids.push_back(uint32_t(v));
            while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') p++;
            // After a number comes a comma or the end. "1 2" fails for want of a comma and "1,2,"
            // because nothing follows the last one, while a line break after a comma is fine.
            if (*p == ',') {
                p++;
                while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') p++;
                if (!*p) ctx.fail_at(base + (p - s), "layer '" + lname + "': CSV ends with a comma");
            } else if (*p) {
                ctx.fail_at(base + (p - s), "layer '" + lname + "': expected a comma");
            }
        }
    } else if (enc == "base64") {
        std::vector<uint8_t> raw;
        if (!base64_decode(data.child_value(), raw))
            ctx.fail(data, "layer '" + lname + "': broken base64 data");
        // Four bytes a tile from here on, whether inflated or taken as they are.
        std::vector<uint8_t> bytes;
        std::string why;
        if (comp.empty()) {
            bytes = raw;
        } else if (comp == "zlib" || comp == "gzip") {
            if (!inflate_exact(raw, comp == "zlib" ? 15 : 31, count * 4, bytes, why))
                ctx.fail(data, "layer '" + lname + "': " + why);
        } else {
            ctx.fail(data, "layer '" + lname + "': compression '" + comp +
                               "' is not supported (use zlib, gzip or none)");
        }
        // Already certain for inflated data; this is the check for uncompressed data, and the loop
        // below relies on it.
        if (bytes.size() != count * 4)
            ctx.fail(data, "layer '" + lname + "' holds " + std::to_string(bytes.size() / 4) +
                               " tiles" + (bytes.size() % 4 ? " and a partial one" : "") +
                               ", expected " + std::to_string(count));
        for (size_t i = 0; i < count; i++)
            gids.push_back(le32(&bytes[4 * i]));
    } else {
        ctx.fail(data, "layer '" + lname + "': unknown encoding '" + enc + "'");
    }
    // Too many tiles were refused on the way, so for XML and CSV this catches too few.
    if (gids.size() != count)
        ctx.fail(data, "layer '" + lname + "' holds " + std::to_string(gids.size()) +
                           " tiles, expected " + std::to_string(width) + " x " +
                           std::to_string(height) + " = " + std::to_string(count));
    return gids;
}

// ---- the map ------------------------------------------------------------

struct TilesetRange {
    // Also the sign for a second tileset of the same kind: a value of 0 or more means that one was
    // seen.
    long long first = -1;  // firstgid, -1 when absent
};

// Fills m from the top down, and the order matters: the size comes first because cells and events
// are measured by it, and the tilesets come before the layers because a gid means nothing without
// their firstgids. The first fault throws, which leaves m half filled.
void read_map(const Ctx& ctx, const pugi::xml_node& map, MapFile& m) {
    if (std::strcmp(map.attribute("orientation").as_string("orthogonal"), "orthogonal"))
        ctx.fail(map, "only orthogonal maps are supported");
    if (map.attribute("infinite").as_int(0)) ctx.fail(map, "infinite maps are not supported");
    long long w, h, tw, th;
    // The size is kept in one byte each way. 0 is allowed and gives a map without cells.
    if (!parse_integer(map.attribute("width").value(), w) || w < 0 || w > 255)
        ctx.fail(map, "map width must be 0..255 tiles");
    if (!parse_integer(map.attribute("height").value(), h) || h < 0 || h > 255)
        ctx.fail(map, "map height must be 0..255 tiles");
    if (!parse_integer(map.attribute("tilewidth").value(), tw) ||
        !parse_integer(map.attribute("tileheight").value(), th) || tw != TILE_SIZE || th != TILE_SIZE)
        ctx.fail(map, "tiles must be " + std::to_string(TILE_SIZE) + " x " + std::to_string(TILE_SIZE) + " pixels");
    m.width = uint8_t(w);
    m.height = uint8_t(h);
    // All zero to begin with, so a layer missing from the file leaves tile 0 or attribute 0 in its
    // plane.
    m.cells.assign(size_t(w * h), MapFileCell{{0, 0, 0}, 0});

    std::vector<Property> props = read_properties(ctx, map);
    // True for an empty property as well, in which case the picture's name is not used below.
    bool has_tileset = name_property(ctx, props, "tileset", m.tileset);
    name_property(ctx, props, "charset", m.charset);
    name_property(ctx, props, "monsterset", m.monsterset);
    name_property(ctx, props, "music", m.music);
    no_unused(ctx, props, "the map");

    // Tilesets: the attribute swatches are told apart by name.
    TilesetRange tiles, attrs;
    // The firstgids of both kinds, for range_end to search.
    std::vector<long long> firsts;
    for (pugi::xml_node ts : map.children("tileset")) {
        long long first;
        // Gid 0 is the empty cell, so no tileset may start there.
        if (!parse_integer(ts.attribute("firstgid").value(), first) || first < 1)
            ctx.fail(ts, "tileset without a valid firstgid");
        firsts.push_back(first);
        std::string source = ts.attribute("source").value();
        // A tileset inside the map is known by its name, an external one by its file name without
        // folder and extension; case does not matter in either.
        std::string id = source.empty() ? lower(ts.attribute("name").value()) : stem(source);
        if (id == "attributes") {
            if (attrs.first >= 0) ctx.fail(ts, "a second attributes tileset");
            attrs.first = first;
        } else {
            if (tiles.first >= 0) ctx.fail(ts, "a second tile tileset (only one sheet per map)");
            tiles.first = first;
            if (!has_tileset) {
                // Without the property the sheet's picture names the tileset.
                std::string image = source.empty() ? ts.child("image").attribute("source").value() : "";
                // An external .tsx is not opened, so only a tileset inside the map has a picture
                // to offer. Otherwise m.tileset stays as it was.
                if (!image.empty()) {
                    size_t slash = image.find_last_of("/\\");
                    std::string base = slash == std::string::npos ? image : image.substr(slash + 1);
                    // The same conversion and 79-byte limit that name_property applies.
                    if (!utf8_to_latin1(base, m.tileset) || m.tileset.size() > 79)
                        ctx.fail(ts, "the tileset picture name does not fit a map file");
                }
            }
        }
    }
    // The gid range of a tileset ends where the next one starts.
    auto range_end = [&](long long first) {
        // The first value that reaches into the flag bits, used when no tileset follows. With
        // firstgids 1 and 1001 the first range ends at 1001 and the second here, in whatever order
        // the file lists them.
        long long end = 0x10000000ll;
        for (long long f : firsts)
            if (f > first && f < end) end = f;
        return end;
    };

    // The first three are the tile planes in the order of LAYER_NAMES, the fourth the attributes.
    bool seen[4] = {false, false, false, false};
    bool seen_groups[3] = {false, false, false};
    for (pugi::xml_node layer : map.children()) {
        if (layer.type() != pugi::node_element) continue;
        std::string kind = layer.name();
        std::string lname = layer.attribute("name").value();
        // Properties of the map and its tilesets were read above; image layers and editor settings
        // are passed over without an error.
        if (kind == "properties" || kind == "tileset" || kind == "imagelayer" ||
            kind == "editorsettings")
            continue;
        if (kind == "group") ctx.fail(layer, "layer groups are not supported");
        if (kind == "layer") {
            // 0..2 is the plane in MapFileCell, 3 the attribute byte.
            int which = -1;
            for (int i = 0; i < 3; i++)
                if (lname == LAYER_NAMES[i]) which = i;
            if (lname == "attributes") which = 3;
            if (which < 0)
                ctx.fail(layer, "unknown tile layer '" + lname +
                                    "' (expected ground, middle, top or attributes)");
            if (seen[which]) ctx.fail(layer, "a second layer named '" + lname + "'");
            seen[which] = true;
            // A layer that does not give its size is taken to have the map's.
            long long lw = layer.attribute("width").as_llong(w), lh = layer.attribute("height").as_llong(h);
            if (lw != w || lh != h)
                ctx.fail(layer, "layer '" + lname + "' is not the map's size");
            std::vector<uint32_t> gids = read_layer_data(ctx, layer, int(w), int(h));
            pugi::xml_node data = layer.child("data");
            for (size_t i = 0; i < gids.size(); i++) {
                uint32_t g = gids[i];
                if (!g) continue;  // empty: tile 0, or attribute 0
                // Cells run row by row: on a map 10 wide, i = 23 is column 3, row 2. A width of 0
                // cannot divide here, as there are then no gids to loop over.
                std::string where = "layer '" + lname + "' cell (" + std::to_string(i % size_t(w)) +
                                    ", " + std::to_string(i / size_t(w)) + ")";
                // Tested before the range, since a flag makes the number huge and the error would
                // speak of a wrong tileset instead.
                if (g & GID_FLAG_BITS) ctx.fail(data, where + ": flipped or rotated tiles are not supported");
                if (which < 3) {
                    if (tiles.first < 0 || g < tiles.first || g >= range_end(tiles.first))
                        ctx.fail(data, where + ": gid " + std::to_string(g) + " is not a tile of the map's tileset");
                    // With a firstgid of 1, gid 1 is tile 0. An empty cell also ends as tile 0, so
                    // the map file does not tell the two apart.
                    long long t = g - tiles.first;
                    if (t >= TILE_COUNT)
                        ctx.fail(data, where + ": tile " + std::to_string(t) + " is beyond the " +
                                           std::to_string(TILE_COUNT) + " tiles of a sheet");
                    m.cells[i].layer[which] = uint16_t(t);
                } else {
                    // Keeps a sheet tile painted on the attribute layer from being read as some
                    // attribute, and the test above does the same the other way round.
                    if (attrs.first < 0 || g < attrs.first || g >= range_end(attrs.first))
                        ctx.fail(data, where + ": gid " + std::to_string(g) + " is not an attribute swatch");
                    long long a = g - attrs.first;
                    if (a > 255) ctx.fail(data, where + ": attribute " + std::to_string(a) + " does not fit a byte");
                    m.cells[i].attribute = uint8_t(a);
                }
            }
            continue;
        }
        if (kind != "objectgroup") ctx.fail(layer, "unexpected <" + kind + ">");

        // The number picks the branch below: 0 events, 1 characters, 2 monsters.
        int group = lname == "events" ? 0 : lname == "characters" ? 1 : lname == "monsters" ? 2 : -1;
        if (group < 0)
            ctx.fail(layer, "unknown object layer '" + lname +
                                "' (expected events, characters or monsters)");
        if (seen_groups[group]) ctx.fail(layer, "a second object layer named '" + lname + "'");
        seen_groups[group] = true;

        for (pugi::xml_node obj : layer.children()) {
            // Properties of the object layer itself are passed over, unlike those of the map and
            // of each object.
            if (obj.type() != pugi::node_element || !std::strcmp(obj.name(), "properties")) continue;
            if (std::strcmp(obj.name(), "object"))
                ctx.fail(obj, "unexpected <" + std::string(obj.name()) + "> in an object layer");
            double ox, oy;
            // A missing coordinate counts as 0, as Tiled treats it.
            if (!parse_number(obj.attribute("x").as_string("0"), ox) ||
                !parse_number(obj.attribute("y").as_string("0"), oy))
                ctx.fail(obj, "object position is not a number");
            // Tiled places a tile object by its bottom left corner and a rectangle by its top
            // left, so the sums below would put it in the wrong cell.
            if (obj.attribute("gid")) ctx.fail(obj, "tile objects are not supported; use rectangles");
            std::string type = obj.attribute("type").value();
            // Some releases of Tiled write the type under the name class.
            if (type.empty()) type = obj.attribute("class").value();
            std::vector<Property> p = read_properties(ctx, obj);

            if (group == 0) {
                MapFileEvent e{};
                double ow = obj.attribute("width").as_double(0), oh = obj.attribute("height").as_double(0);
                // The cell under the object's centre (its corner for a point).
                double cx = std::floor((ox + std::min(ow, double(TILE_SIZE)) / 2) / TILE_SIZE);
                // The centre forgives a rectangle that is a little off the grid: with 16-pixel
                // tiles, y = 30 and height 16 give 38 / 16, row 2. A side longer than a tile
                // counts as one tile, so a big rectangle means the cell at its top left.
                double cy = std::floor((oy + std::min(oh, double(TILE_SIZE)) / 2) / TILE_SIZE);
                // Also what makes the casts to a byte below exact, since w and h are at most 255.
                if (cx < 0 || cy < 0 || cx >= w || cy >= h)
                    ctx.fail(obj, "event lies outside the map");
                e.x = uint8_t(cx);
                e.y = uint8_t(cy);
                // -1 until a name matches; the names are compared without regard to case.
                long long code = -1;
                for (int i = 0; i < EVENT_TYPE_COUNT; i++)
                    if (lower(type) == lower(EVENT_TYPE_NAMES[i])) code = i;
                if (code < 0) {
                    if (type.empty())
                        ctx.fail(obj, "event without a type (Warp, Teleport, Door, Sign or Shop)");
                    // A plain number is taken too, so a type without a name survives being written
                    // by map_to_tmx and read again.
                    if (!parse_integer(type.c_str(), code) || code < 0 || code > 255)
                        ctx.fail(obj, "unknown event type '" + type + "'");
                }
                e.type = uint8_t(code);
                std::string owner = "a " + (code < EVENT_TYPE_COUNT ? std::string(EVENT_TYPE_NAMES[code]) : "type " + type) + " event";
                // The limits here and below are those of each field, so the casts lose nothing. An
                // absent property means 0.
                e.target_x = uint8_t(int_property(ctx, p, "target_x", 0, 255, 0));
                e.target_y = uint8_t(int_property(ctx, p, "target_y", 0, 255, 0));
                e.trigger = uint8_t(int_property(ctx, p, "trigger", 0, 255, 0));
                e.value = uint16_t(int_property(ctx, p, "value", 0, 65535, 0));
                object_name(ctx, obj, p, "name", e.name,
                            "the event's name does not fit a map file");
                // Only now has each property an event may have been asked for.
                no_unused(ctx, p, owner);
                m.events.push_back(e);
            } else if (group == 1) {
                MapFileNpc c{};
                // Positions are kept doubled to hold half pixels: 50.5 becomes 101, and anything
                // finer is rounded to the nearest half.
                double x2 = std::round(ox * 2), y2 = std::round(oy * 2);
                // 65535 is what 16 bits hold, and half of it is the 32767.5 of the message.
                if (x2 < 0 || y2 < 0 || x2 > 65535 || y2 > 65535)
                    ctx.fail(obj, "character position outside 0..32767.5");
                c.x2 = uint16_t(x2);
                c.y2 = uint16_t(y2);
                c.sprite = uint8_t(int_property(ctx, p, "sprite", 0, 255, 0));
                c.flags = uint8_t(int_property(ctx, p, "flags", 0, 255, 0));
                // The text file can also be given as the object's name in Tiled, which is used
                // when the property is absent.
                object_name(ctx, obj, p, "text_file", c.text_file,
                            "the character's text file name does not fit a map file");
                no_unused(ctx, p, "a character");
                m.npcs.push_back(c);
            } else {
                MapFileMonster mo{};
                // Monsters stand on whole pixels, so their positions are rounded but not doubled.
                double x = std::round(ox), y = std::round(oy);
                if (x < 0 || y < 0 || x > 65535 || y > 65535)
                    ctx.fail(obj, "monster position outside 0..65535");
                mo.x = uint16_t(x);
                mo.y = uint16_t(y);
                mo.sprite = uint8_t(int_property(ctx, p, "sprite", 0, 255, 0));
                mo.hp = uint16_t(int_property(ctx, p, "hp", 0, 65535, 0));
                mo.mp = uint16_t(int_property(ctx, p, "mp", 0, 65535, 0));
                // The map holds 32 bits, a kill counts 16: more is refused, not cut.
                mo.exp = uint32_t(int_property(ctx, p, "exp", 0, MONSTER_EXP_COUNTED, 0));
                mo.defence = uint16_t(int_property(ctx, p, "defence", 0, 65535, 0));
                mo.move_class = uint8_t(int_property(ctx, p, "move_class", 0, 255, 0));
                mo.spare_byte = uint8_t(int_property(ctx, p, "spare_byte", 0, 255, 0));
                mo.spare_word = uint16_t(int_property(ctx, p, "spare_word", 0, 65535, 0));
                no_unused(ctx, p, "a monster");
                m.monsters.push_back(mo);
            }
            // Tested after each object, so the error names the first one too many.
            if (m.events.size() > 65535) ctx.fail(obj, "more than 65535 events");
            if (m.npcs.size() > 255) ctx.fail(obj, "more than 255 characters");
            if (m.monsters.size() > 255) ctx.fail(obj, "more than 255 monsters");
        }
    }
    // Each kind may be within its own limit and the two together still be too many, so the sum is
    // tested once both are complete.
    if (m.npcs.size() + m.monsters.size() > MAP_FIGURE_CAPACITY)
        ctx.fail(map, std::to_string(m.npcs.size()) + " characters and " +
                          std::to_string(m.monsters.size()) + " monsters: at most " +
                          std::to_string(MAP_FIGURE_CAPACITY) + " together fit beside the hero");
}

// ---- writing ------------------------------------------------------------

void add_property(pugi::xml_node props, const char* name, const std::string& value) {
    // Without a type attribute Tiled takes a property as a string.
    pugi::xml_node p = props.append_child("property");
    p.append_attribute("name") = name;
    p.append_attribute("value") = value.c_str();
}
// The type makes Tiled show and check the value as a number; int_property does not look at it.
void add_int_property(pugi::xml_node props, const char* name, long long value) {
    pugi::xml_node p = props.append_child("property");
    p.append_attribute("name") = name;
    p.append_attribute("type") = "int";
    p.append_attribute("value") = value;
}

// A pixel position stored doubled: 101 -> "50.5".
std::string half(unsigned v2) {
    // The text goes back through round(ox * 2) in read_map and gives the same number again.
    return std::to_string(v2 / 2) + (v2 % 2 ? ".5" : "");
}

// The declaration Tiled starts each of its files with.
void declare_xml(pugi::xml_document& doc) {
    // Has to be the first thing added to the document, because an XML declaration may only stand
    // at the top.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
}

// The <tileset> of a .tsx file: `count` tiles in `columns` columns of one
// picture of w x h pixels, magenta transparent.
pugi::xml_node tsx_tileset(pugi::xml_document& doc, const std::string& name, int count,
                           int columns, const std::string& picture, int w, int h) {
    // Returns the node so that the caller can add <tile> entries after the picture. The texts must
    // already be UTF-8.
    pugi::xml_node ts = doc.append_child("tileset");
    ts.append_attribute("version") = "1.8";
    ts.append_attribute("tiledversion") = "1.8.2";
    ts.append_attribute("name") = name.c_str();
    ts.append_attribute("tilewidth") = TILE_SIZE;
    ts.append_attribute("tileheight") = TILE_SIZE;
    ts.append_attribute("tilecount") = count;
    ts.append_attribute("columns") = columns;
    pugi::xml_node img = ts.append_child("image");
    img.append_attribute("source") = picture.c_str();
    img.append_attribute("trans") = "ff00ff";
    img.append_attribute("width") = w;
    img.append_attribute("height") = h;
    return ts;
}

// One of the map's object layers, with the colour Tiled shows it in.
pugi::xml_node object_group(pugi::xml_node root, int& layer_id, const char* name,
                            const char* color) {
    pugi::xml_node group = root.append_child("objectgroup");
    // layer_id is the caller's counter, shared with the tile layers, so that no two layers get the
    // same id.
    group.append_attribute("id") = layer_id++;
    group.append_attribute("name") = name;
    group.append_attribute("color") = color;
    return group;
}

std::string save(const pugi::xml_document& doc) {
    std::ostringstream out;
    // The document is written as UTF-8, so each name has to be converted from Latin-1 before it
    // goes in.
    doc.save(out, " ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace

// The way back from utf8_to_latin1; it cannot fail, as every Latin-1 byte has a two-byte form at
// most.
std::string latin1_to_utf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // For 0xE9 the top two bits give C3 and the low six give A9. The shift binds tighter
            // than the bar.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// On failure err names the line and out is left as it was.
bool tmx_to_map(const std::string& text, MapFile& out, std::string& err) {
    Lines lines(text);
    Ctx ctx{lines};
    pugi::xml_document doc;
    // load_buffer parses a copy, so text stays intact and the offsets still fit the Lines made
    // from it.
    pugi::xml_parse_result res = doc.load_buffer(text.data(), text.size(),
                                                 pugi::parse_default, pugi::encoding_utf8);
    if (!res) {
        err = "line " + std::to_string(lines.line_of(res.offset)) + ": XML error: " +
              res.description();
        return false;
    }
    pugi::xml_node map = doc.document_element();
    if (std::strcmp(map.name(), "map")) {
        err = "line " + std::to_string(lines.line_of(map.offset_debug())) +
              ": the document is not a Tiled map (root <" + map.name() + ">)";
        return false;
    }
    try {
        // Filled apart from out and moved there only once the whole map has been read.
        MapFile m;
        read_map(ctx, map, m);
        out = std::move(m);
    } catch (const Failure& f) {
        err = f.message;
        return false;
    }
    return true;
}

bool map_to_tmx(const MapFile& map, const std::string& tsx_name, std::string& tmx,
                std::string& err) {
    size_t count = size_t(map.width) * map.height;
    // A cell list shorter than width * height reads as zero cells beyond its end, so the loops
    // below can run over the full size.
    auto cell = [&](size_t i) {
        return i < map.cells.size() ? map.cells[i] : MapFileCell{{0, 0, 0}, 0};
    };
    // Done before anything is built, so a failure leaves tmx alone. read_map refuses the same
    // tiles, so a file holding one could not be read back.
    for (size_t i = 0; i < count; i++)
        for (int l = 0; l < 3; l++)
            if (cell(i).layer[l] >= TILE_COUNT) {
                err = "cell (" + std::to_string(i % map.width) + ", " +
                      std::to_string(i / map.width) + ") layer " + LAYER_NAMES[l] + ": tile " +
                      std::to_string(cell(i).layer[l]) + " is beyond the " + std::to_string(TILE_COUNT) +
                      " tiles of a sheet";
                return false;
            }

    pugi::xml_document doc;
    declare_xml(doc);
    pugi::xml_node root = doc.append_child("map");
    root.append_attribute("version") = "1.8";
    root.append_attribute("tiledversion") = "1.8.2";
    root.append_attribute("orientation") = "orthogonal";
    root.append_attribute("renderorder") = "right-down";
    root.append_attribute("width") = map.width;
    root.append_attribute("height") = map.height;
    root.append_attribute("tilewidth") = TILE_SIZE;
    root.append_attribute("tileheight") = TILE_SIZE;
    root.append_attribute("infinite") = 0;
    // Four tile layers and three object layers take ids 1..7. The attribute gets its place among
    // the others here and is set again from the counter at the end.
    root.append_attribute("nextlayerid") = 8;
    // Object ids run from 1 through all three groups: two events, three characters and a monster
    // use 1..6, so the next is 7.
    root.append_attribute("nextobjectid") =
        (unsigned long long)(map.events.size() + map.npcs.size() + map.monsters.size() + 1);

    pugi::xml_node props = root.append_child("properties");
    // Written even when empty. For the tileset that matters: a property that is present keeps
    // read_map from taking the picture's name instead.
    add_property(props, "charset", latin1_to_utf8(map.charset));
    add_property(props, "monsterset", latin1_to_utf8(map.monsterset));
    add_property(props, "music", latin1_to_utf8(map.music));
    add_property(props, "tileset", latin1_to_utf8(map.tileset));

    pugi::xml_node ts = root.append_child("tileset");
    ts.append_attribute("firstgid") = TMX_TILES_FIRSTGID;
    // The stem of tsx_name must not be "attributes", or read_map would take the sheet for the
    // swatches. Names from tmx_tsx_name avoid that.
    ts.append_attribute("source") = latin1_to_utf8(tsx_name).c_str();
    pugi::xml_node as = root.append_child("tileset");
    as.append_attribute("firstgid") = TMX_ATTRIBUTES_FIRSTGID;
    as.append_attribute("source") = TMX_ATTRIBUTES_TSX;

    int layer_id = 1;
    for (int l = 0; l < 4; l++) {
        pugi::xml_node layer = root.append_child("layer");
        layer.append_attribute("id") = layer_id++;
        layer.append_attribute("name") = l < 3 ? LAYER_NAMES[l] : "attributes";
        layer.append_attribute("width") = map.width;
        layer.append_attribute("height") = map.height;
        // Lets the tiles show through the swatches in Tiled; reading ignores it.
        if (l == 3) layer.append_attribute("opacity") = "0.5";
        pugi::xml_node data = layer.append_child("data");
        data.append_attribute("encoding") = "csv";
        std::string csv = "\n";
        for (size_t i = 0; i < count; i++) {
            MapFileCell c = cell(i);
            // Each plane undoes what read_map does. Attribute 0 and tile 0 of the upper two planes
            // become gid 0, the empty cell, and come back as 0.
            unsigned gid;
            if (l == 0) gid = c.layer[0] + TMX_TILES_FIRSTGID;  // tile 0 is a real ground tile
            else if (l < 3) gid = c.layer[l] ? c.layer[l] + TMX_TILES_FIRSTGID : 0;
            else gid = c.attribute ? c.attribute + TMX_ATTRIBUTES_FIRSTGID : 0;
            csv += std::to_string(gid);
            // No comma follows the last cell, because the reader refuses one. A 2 x 2 map of
            // ground tile 0 with a firstgid of 1 is written "1,1,\n1,1\n" after the opening line
            // break.
            if (i + 1 < count) csv += ',';
            if ((i + 1) % map.width == 0) csv += '\n';
        }
        data.append_child(pugi::node_pcdata).set_value(csv.c_str());
    }

    unsigned object_id = 1;
    pugi::xml_node events = object_group(root, layer_id, "events", "#ffd000");
    for (const MapFileEvent& e : map.events) {
        pugi::xml_node o = events.append_child("object");
        o.append_attribute("id") = object_id++;
        std::string name = latin1_to_utf8(e.name);
        // The object's name is there for Tiled to show on the map. The property of the same text
        // is the one read_map prefers.
        if (!name.empty()) o.append_attribute("name") = name.c_str();
        // A type without a name is written as its number. The temporary string lives until the end
        // of the statement, and pugixml copies the text before that.
        o.append_attribute("type") =
            e.type < EVENT_TYPE_COUNT ? EVENT_TYPE_NAMES[e.type] : std::to_string(e.type).c_str();
        // The corner of the cell and a size of one tile put the centre inside that cell, so
        // read_map finds the same one.
        o.append_attribute("x") = e.x * TILE_SIZE;
        o.append_attribute("y") = e.y * TILE_SIZE;
        o.append_attribute("width") = TILE_SIZE;
        o.append_attribute("height") = TILE_SIZE;
        pugi::xml_node p = o.append_child("properties");
        add_property(p, "name", name);
        add_int_property(p, "target_x", e.target_x);
        add_int_property(p, "target_y", e.target_y);
        add_int_property(p, "trigger", e.trigger);
        add_int_property(p, "value", e.value);
    }
    pugi::xml_node npcs = object_group(root, layer_id, "characters", "#40c040");
    for (const MapFileNpc& c : map.npcs) {
        pugi::xml_node o = npcs.append_child("object");
        o.append_attribute("id") = object_id++;
        std::string name = latin1_to_utf8(c.text_file);
        if (!name.empty()) o.append_attribute("name") = name.c_str();
        o.append_attribute("type") = "Character";
        // Passed as text from half, so that the .5 is written exactly.
        o.append_attribute("x") = half(c.x2).c_str();
        o.append_attribute("y") = half(c.y2).c_str();
        // Only a box to click on in Tiled: read_map uses neither width nor height for characters
        // and monsters.
        o.append_attribute("width") = 12;
        o.append_attribute("height") = 8;
        pugi::xml_node p = o.append_child("properties");
        add_int_property(p, "flags", c.flags);
        add_int_property(p, "sprite", c.sprite);
        add_property(p, "text_file", name);
    }
    pugi::xml_node mons = object_group(root, layer_id, "monsters", "#e03030");
    for (const MapFileMonster& mo : map.monsters) {
        // Monsters have no name in the map file, so the object gets none.
        pugi::xml_node o = mons.append_child("object");
        o.append_attribute("id") = object_id++;
        o.append_attribute("type") = "Monster";
        o.append_attribute("x") = mo.x;
        o.append_attribute("y") = mo.y;
        o.append_attribute("width") = 12;
        o.append_attribute("height") = 8;
        pugi::xml_node p = o.append_child("properties");
        add_int_property(p, "defence", mo.defence);
        add_int_property(p, "exp", mo.exp);
        add_int_property(p, "hp", mo.hp);
        add_int_property(p, "move_class", mo.move_class);
        add_int_property(p, "mp", mo.mp);
        add_int_property(p, "spare_byte", mo.spare_byte);
        add_int_property(p, "spare_word", mo.spare_word);
        add_int_property(p, "sprite", mo.sprite);
    }
    root.attribute("nextlayerid") = layer_id;
    tmx = save(doc);
    return true;
}

// "gfx/Town.bmp" becomes "Town.tsx". The case is kept, and the result is still in Latin-1 like the
// argument.
std::string tmx_tsx_name(const std::string& tileset) {
    std::string base = tileset;
    size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    // An empty name would give a bare ".tsx", and "attributes" belongs to the swatches:
    // "Attributes.bmp" becomes "tiles_Attributes.tsx".
    if (base.empty() || lower(base) == "attributes") base = "tiles_" + base;
    return base + ".tsx";
}

std::string tmx_tileset_tsx(const std::string& tileset, const std::string& image_path) {
    pugi::xml_document doc;
    declare_xml(doc);
    std::string name = tmx_tsx_name(tileset);
    // Drops the four characters of ".tsx", which tmx_tsx_name has always added.
    pugi::xml_node ts = tsx_tileset(doc, latin1_to_utf8(name.substr(0, name.size() - 4)),
                                    TILE_COUNT, TILESET_COLUMNS, latin1_to_utf8(image_path),
                                    TILESET_SHEET_W, TILESET_SHEET_H);
    // Mark the animated groups so Tiled plays them: four frames of 200 ms,
    // one sheet row apart.
    for (int t = 0; t < TILE_COUNT; t++) {
        if (!tile_is_animated(t)) continue;
        pugi::xml_node tile = ts.append_child("tile");
        tile.append_attribute("id") = t;
        pugi::xml_node anim = tile.append_child("animation");
        for (int f = 0; f < TILE_ANIM_FRAMES; f++) {
            pugi::xml_node fr = anim.append_child("frame");
            // Frame 0 is the tile itself, so the entry shows its own picture first and then those
            // in the rows below it.
            fr.append_attribute("tileid") = t + TILESET_COLUMNS * f;
            fr.append_attribute("duration") = 200;
        }
    }
    return save(doc);
}

std::string tmx_attributes_tsx() {
    pugi::xml_document doc;
    declare_xml(doc);
    // 16 columns of 16 rows make 256 swatches, one for each value of the attribute byte. A
    // swatch's place in the picture is its value: row * 16 + column.
    tsx_tileset(doc, "attributes", 256, 16, TMX_ATTRIBUTES_PICTURE, 256, 256);
    return save(doc);
}

std::vector<uint8_t> tmx_attributes_picture() {
    // 3 x 5 digits for the swatch labels.
    static const char* const digits[10] = {
        "111101101101111", "010110010010111", "111001111100111", "111001111001111",
        "101101111001001", "111100111001111", "111100111101111", "111001001001001",
        "111101111101111", "111101111001111"};
    // 0 transparent, 1 black, 2 white, 3 blue (attribute 1), 4 red (2), 5 orange (more)
    static const uint8_t palette[16][3] = {{255, 0, 255}, {0, 0, 0},     {255, 255, 255},
                                           {40, 120, 255}, {230, 40, 40}, {255, 150, 0}};
    const int W = 256, H = 256;
    // One palette index a pixel, to be packed two to a byte at the end. All 0 is transparent, and
    // swatch 0 is left that way.
    std::vector<uint8_t> px(size_t(W) * H, 0);
    for (int a = 1; a < 256; a++) {
        // Attribute 37 is in column 5 of row 2, so its corner is at 80, 32.
        int ox = (a % 16) * 16, oy = (a / 16) * 16;
        uint8_t colour = a == 1 ? 3 : a == 2 ? 4 : 5;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                bool edge = x == 0 || y == 0 || x == 15 || y == 15;
                // Diagonal stripes one pixel wide, every fourth pixel, so the map stays visible
                // between them.
                bool hatch = (x + y) % 4 == 0;
                if (edge || hatch) px[size_t(oy + y) * W + ox + x] = colour;
            }
        std::string label = std::to_string(a);
        // Digits are three pixels wide with one between them and none after the last: three digits
        // take 11, which leaves the label 2 pixels from the swatch's left side.
        int lw = int(label.size()) * 4 - 1;
        int lx = ox + (16 - lw) / 2, ly = oy + 5;
        // A black box one pixel larger than the label on each side, drawn after the hatch and
        // before the digits so they can be read. Even three digits stay inside the swatch, from x
        // 1 to 13.
        for (int y = -1; y < 6; y++)
            for (int x = -1; x < lw + 1; x++) px[size_t(ly + y) * W + lx + x] = 1;
        // Each digit is five rows of three, read row by row, and starts four pixels after the one
        // before.
        for (size_t k = 0; k < label.size(); k++)
            for (int r = 0; r < 5; r++)
                for (int c = 0; c < 3; c++)
                    if (digits[label[k] - '0'][r * 3 + c] == '1')
                        px[size_t(ly + r) * W + lx + int(k) * 4 + c] = 2;
    }
    // 4-bit BMP, bottom-up, 16-entry palette.
    const uint32_t row = W / 2, data = 14 + 40 + 64, size = data + row * H;
    std::vector<uint8_t> out;
    // BMP numbers have their low byte first; u32 is two such halves, the lower one first.
    auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    // The pixels start at 14 + 40 + 64 = 118. A row is 128 bytes, already a multiple of four as
    // BMP asks, so it needs no padding, and the file is 118 + 128 * 256 = 32886 bytes long.
    u32(size); u32(0); u32(data);
    // The positive height says that the rows come bottom first, which the last loop has to match.
    u32(40); u32(W); u32(H); u16(1); u16(4); u32(0); u32(row * H); u32(2835); u32(2835);
    u32(16); u32(16);
    // BMP wants blue, green, red and a zero. All 16 entries are written, the unused ones as black,
    // because the 64 bytes in the pixel offset count on them.
    for (auto& c : palette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    // Starts with the lowest row of the picture. The left pixel of a pair goes in the upper half
    // of the byte: indices 3 and 2 make 0x32.
    for (int y = H - 1; y >= 0; y--)
        for (int x = 0; x < W; x += 2)
            out.push_back(uint8_t(px[size_t(y) * W + x] << 4 | px[size_t(y) * W + x + 1]));
    return out;
}
