/*
 * Gives a test a throwaway working folder, puts the game's global state back to its start, and
 * builds data files byte by byte. The file writers all end in write_file, which makes the parent
 * folders and throws on failure. Their relative paths follow the current folder, so a TempDir has
 * to exist before anything is written. write_fixture_quest combines the writers into one small
 * quest, whose maps refer by bare file name to the sheets, texts and store it writes beside them.
 */
#include <allegro.h>

#include "support/fixture.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/file_read.h"
#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/timers.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

// ---------------------------------------------------------------------------
// Working folder

namespace {

// Called by nftw for each entry; a result other than zero stops the walk, so one entry that cannot
// be removed leaves the rest in place.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// FTW_DEPTH visits a folder after its contents, as remove only takes empty folders. FTW_PHYS keeps
// the walk from following symbolic links, so a link is deleted and its target is left alone.
void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

// Folders alive now; removed by exit() when a death test's child ends
// without unwinding. Never destroyed, so it outlives every static.
std::vector<std::string>& live_dirs() {
    static auto* dirs = new std::vector<std::string>;
    return *dirs;
}

void remove_live_dirs() {
    for (const std::string& d : live_dirs()) remove_tree(d);
    live_dirs().clear();
}

}  // namespace

TempDir::TempDir() {
    static bool hooked = false;
    if (!hooked) {
        // Registered once for the process, since a single run of the handler clears the whole
        // list.
        std::atexit(remove_live_dirs);
        hooked = true;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
    previous_ = cwd;
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/engine-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in NUL.
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    // Listed before chdir: if that throws, the destructor never runs, and only the exit handler
    // can still remove the folder.
    live_dirs().push_back(path_);
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempDir::~TempDir() {
    // Leaves the folder before deleting it. previous_ is the working folder at construction, so
    // nested TempDirs must end in reverse order.
    if (chdir(previous_.c_str()) != 0) { /* nothing better to do in a destructor */ }
    remove_tree(path_);
    auto& dirs = live_dirs();
    for (size_t i = 0; i < dirs.size(); ++i)
        if (dirs[i] == path_) {
            // Taken off the list so that the exit handler does not try the same path again.
            dirs.erase(dirs.begin() + (long)i);
            break;
        }
}

void reset_world() {
    release_map_events();
    clear_world();
    unload_tileset();
    unload_player_set();
    unload_char_set();
    unload_monster_set();
    unload_dialog_set();
    unload_magic_set();
    // Playback stops before the MIDI data is destroyed, so the player is not left reading freed
    // memory. The pointer is then cleared, which lets reset_world run again without freeing the
    // tune twice.
    i_stop_music();
    if (current_music) destroy_midi(current_music);
    current_music = nullptr;
    clear_floating_texts();
    quest_rules = QuestSettings{};
    reset_quest_progress();
    reset_entities();
    reset_game_state();
    water_frame = 0;   // start-up zeroes it where it installs the timers
}

// ---------------------------------------------------------------------------
// Colours

Rgb cell_rgb(int index) {
    // Each base-16 digit of the index becomes one channel, from 8 to 248 in steps of 16. Index 165
    // has the digits 5, 10 and 0 and gives (88, 168, 8). All values are multiples of 8, so
    // dropping the low three bits loses nothing. Colours repeat from index 4096 on.
    return Rgb{(uint8_t)((index % 16) * 16 + 8), (uint8_t)(((index / 16) % 16) * 16 + 8),
               (uint8_t)(((index / 256) % 16) * 16 + 8)};
}

int pixel_of(Rgb c) { return makecol(c.r, c.g, c.b); }

int sprite_pixel(const RLE_SPRITE* s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return -1;
    // A run-length sprite has no direct pixel access, so it is drawn onto a bitmap of its own
    // depth filled with the mask colour. Drawing skips transparent pixels, so whatever still holds
    // the mask afterwards was transparent.
    BITMAP* b = create_bitmap_ex(s->color_depth, s->w, s->h);
    const int mask = bitmap_mask_color(b);
    clear_to_color(b, mask);
    draw_rle_sprite(b, s, 0, 0);
    const int v = getpixel(b, x, y);
    destroy_bitmap(b);
    return v == mask ? -1 : v;
}

// ---------------------------------------------------------------------------
// Files

namespace {

void make_parents(const std::string& path) {
    // Starts at 1 to pass over the slash of an absolute path. For a/b/c.txt it makes a, then a/b,
    // and never the last part. The result of mkdir is ignored because the folder often exists
    // already; a real failure shows when write_file opens the file.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0755);
}

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12. Bits above the lowest 16
// are dropped.
void put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back((uint8_t)v);
    o.push_back((uint8_t)(v >> 8));
}

void put32(std::vector<uint8_t>& o, uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

// High byte first, the order MIDI chunk lengths use, unlike the two writers above.
void put_be32(std::vector<uint8_t>& o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back((uint8_t)(v >> s));
}

void put_name(std::vector<uint8_t>& o, const std::string& name) {
    for (size_t i = 0; i < 80; ++i) o.push_back(i < name.size() ? (uint8_t)name[i] : 0);
}

}  // namespace

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    make_parents(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    // A failed open leaves the stream in a failed state too, so this check also catches a path
    // that could not be created.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void write_text_file(const std::string& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    read_whole_file(path.c_str(), size_t(1) << 30, bytes);   // a test's files are far smaller
    return bytes;
}

void write_bmp(const std::string& path, int w, int h, const std::function<Rgb(int x, int y)>& paint) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 22 needs 66 bytes and takes 68, so
    // 35 rows make 2380 bytes of image.
    const uint32_t row = (uint32_t)(w * 3 + 3) & ~3u;
    const uint32_t image = row * (uint32_t)h;
    std::vector<uint8_t> o;
    o.push_back('B');
    o.push_back('M');
    put32(o, 54 + image);
    put32(o, 0);
    // The pixels begin after 54 bytes, the 14 of the file header and the 40 of the info header
    // that follows.
    put32(o, 54);
    put32(o, 40);
    put32(o, (uint32_t)w);
    // A positive height declares the bottom row to be stored first, so the loop below has to run
    // upwards. paint still gets y counted from the top, but is called for the last row first.
    put32(o, (uint32_t)h);
    put16(o, 1);
    put16(o, 24);
    put32(o, 0);
    put32(o, image);
    put32(o, 2835);
    put32(o, 2835);
    put32(o, 0);
    put32(o, 0);
    for (int y = h - 1; y >= 0; --y) {   // bottom-up
        for (int x = 0; x < w; ++x) {
            Rgb c = paint(x, y);
            // BMP stores blue, green, red.
            o.push_back(c.b);
            o.push_back(c.g);
            o.push_back(c.r);
        }
        for (uint32_t pad = (uint32_t)w * 3; pad < row; ++pad) o.push_back(0);
    }
    write_file(path, o);
}

void write_bmp(const std::string& path, int w, int h, Rgb fill) {
    write_bmp(path, w, h, [fill](int, int) { return fill; });
}

int cell_index(int w, int cw, int ch, int x, int y) {
    // The column count rounds up so that a partial cell at the right edge has its own index. With
    // w 100, cw 25 and ch 40, pixel (30, 45) lies in row 1, column 1 of 4 and gives 5.
    return (y / ch) * ((w + cw - 1) / cw) + x / cw;
}

void write_cell_sheet(const std::string& path, int w, int h, int cw, int ch, int margin) {
    write_bmp(path, w, h, [=](int x, int y) {
        int cx = x % cw, cy = y % ch;
        // Measured on the full cell size: a margin of 4 in a 25 x 40 cell leaves x 4..20 and y
        // 4..35 coloured.
        if (cx < margin || cy < margin || cx >= cw - margin || cy >= ch - margin) return MAGENTA;
        return cell_rgb(cell_index(w, cw, ch, x, y));
    });
}

void write_store_file(const std::string& path, const std::vector<std::pair<int32_t, int32_t>>& entries,
                      int count) {
    std::vector<uint8_t> o;
    // An explicit count may disagree with the entries, which are all written regardless. The count
    // is one byte, so 256 entries would be stored as 0.
    o.push_back((uint8_t)(count < 0 ? (int)entries.size() : count));
    for (const auto& e : entries) {
        put32(o, (uint32_t)e.first);
        put32(o, (uint32_t)e.second);
    }
    write_file(path, o);
}

void write_start_file(const std::string& path, uint8_t tile_x, uint8_t tile_y, const std::string& map) {
    std::vector<uint8_t> o{tile_x, tile_y};
    put_name(o, map);
    write_file(path, o);
}

void write_settings_file(const std::string& path, uint8_t filter, int32_t windowed) {
    std::vector<uint8_t> o{filter};
    put32(o, (uint32_t)windowed);
    write_file(path, o);
}

// The note has to stay below 128, because a MIDI data byte with its high bit set reads as a status
// byte.
void write_midi_file(const std::string& path, uint8_t note) {
    const std::vector<uint8_t> track = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // tempo 500000 us a beat
        0x00, 0x90, note, 0x40,                     // note on
        0x60, 0x80, note, 0x40,                     // note off one beat later
        0x00, 0xFF, 0x2F, 0x00,                     // end of track
    };
    std::vector<uint8_t> o = {'M', 'T', 'h', 'd'};
    put_be32(o, 6);
    o.insert(o.end(), {0x00, 0x00, 0x00, 0x01, 0x00, 0x60});   // format 0, 1 track, 96 a beat
    o.insert(o.end(), {'M', 'T', 'r', 'k'});
    // Taken from the array, so the chunk length stays right when events are added to the track.
    put_be32(o, (uint32_t)track.size());
    o.insert(o.end(), track.begin(), track.end());
    write_file(path, o);
}

// ---------------------------------------------------------------------------
// Map files

std::vector<uint8_t> map_bytes(const TestMap& m) {
    // Fields follow one another without padding or offsets, so their order here is the format, and
    // one missing byte shifts all that follows. The size bytes come from width and height but the
    // cells from the vector, so changing a size after construction makes a file that contradicts
    // itself.
    std::vector<uint8_t> o{m.width, m.height};
    // A cell takes 7 bytes, row by row; a 20 x 15 map therefore has its first name at byte 2102.
    for (const TestCell& c : m.cells) {
        put16(o, c.layer[0]);
        put16(o, c.layer[1]);
        put16(o, c.layer[2]);
        o.push_back(c.attribute);
    }
    put_name(o, m.tileset);
    put_name(o, m.charset);
    put_name(o, m.monsterset);
    put_name(o, m.music);
    put16(o, (uint32_t)m.events.size());
    for (const TestEvent& e : m.events) {
        // An event record is 88 bytes: these six, the 80-byte name and the value.
        o.insert(o.end(), {e.x, e.y, e.type, e.target_x, e.target_y, e.trigger});
        put_name(o, e.name);
        put16(o, e.value);
    }
    // The count is cut to one byte while every record is still written, so more than 255 entries
    // would no longer match it. The same goes for the monsters.
    o.push_back((uint8_t)m.npcs.size());
    for (const TestNpc& n : m.npcs) {
        put16(o, n.x2);
        put16(o, n.y2);
        o.push_back(n.sprite);
        put_name(o, n.text_file);
        o.push_back(n.flags);
    }
    o.push_back((uint8_t)m.monsters.size());
    for (const TestMonster& mo : m.monsters) {
        put16(o, mo.x);
        put16(o, mo.y);
        o.push_back(mo.sprite);
        put16(o, mo.hp);
        put16(o, mo.mp);
        put32(o, mo.exp);
        o.push_back(mo.spare_byte);
        put16(o, mo.spare_word);
        put16(o, mo.defence);
        o.push_back(mo.move_class);
    }
    return o;
}

void write_map(const std::string& path, const TestMap& m) { write_file(path, map_bytes(m)); }

// ---------------------------------------------------------------------------
// The fixture quest

namespace {

constexpr Rgb WHITE{248, 248, 248};
constexpr Rgb BLADE{200, 200, 216};

// A glyph sheet of square cells: each glyph shows the bits of its number as
// blocks in its upper half, so every glyph differs. The big font numbers its
// cells row by row (cell 0, the space, is empty); the small fonts repeat the
// same row of cells, numbered from 1, in one colour per row.
std::function<Rgb(int, int)> glyph_sheet(int cell, bool rows_repeat, Rgb (*colour)(int row)) {
    // Captures by value, because the returned function outlives this call.
    return [=](int x, int y) {
        const int col = x / cell, row = y / cell, cx = x % cell, cy = y % cell;
        // The row-by-row numbering assumes a sheet 16 cells wide.
        const int code = rows_repeat ? col + 1 : row * 16 + col;
        const int block = cell / 4;
        // The last pixel column and row of each block stay transparent as a gap: a 16-pixel cell
        // has blocks of 4 with 3 x 3 pixels drawn.
        if (cy >= 2 * block || cx % block == block - 1 || cy % block == block - 1) return MAGENTA;
        // Four blocks across and two down give bits 0..7. Glyph 65 has bits 0 and 6 set, so it
        // shows the first block of the upper row and the third of the lower.
        const int bit = cx / block + 4 * (cy / block);
        return ((code >> bit) & 1) ? colour(row) : MAGENTA;
    };
}

Rgb red_font_row(int row) {
    static const Rgb rows[] = {{248, 64, 64}, {64, 248, 64}, {64, 128, 248}};
    return rows[row % 3];
}

Rgb white_row(int) { return WHITE; }

Rgb hero_pixel(int x, int y) {
    const int r = y / 60, c = x / 80, cx = x % 80, cy = y % 60;
    // Tested before the blade, because the left blade reaches x 33 and would cut into the body,
    // which starts at 32. The centre of a cell thus keeps its sheet colour: row 7, column 2 gives
    // cell_rgb(30).
    if (cx >= 32 && cx < 48 && cy >= 20 && cy < 52) return cell_rgb(r * 4 + c);
    if (r >= 7 && r <= 10) {
        bool blade = false;
        switch (c) {
        case 0: blade = cx >= 24 && cx < 56 && cy >= 48; break;              // down
        case 1: blade = cx < 34 && cy >= 20 && cy < 52; break;               // left
        case 2: blade = cx >= 24 && cx < 56 && cy < 48; break;               // up
        case 3: blade = cx >= 46 && cy >= 20 && cy < 52; break;              // right
        }
        if (blade) return BLADE;
    }
    return MAGENTA;
}

TestMap start_map() {
    TestMap m(40, 30);
    m.tileset = "Tiles.bmp";
    m.charset = "People.bmp";
    m.monsterset = "Beasts.bmp";
    m.music = "Theme.mid";
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            TestCell& c = m.cell(x, y);
            // Diagonal stripes of tiles 1..5: (3, 4) gets 1 + 7 % 5 = 3. The border and the pond
            // below overwrite them.
            c.layer[0] = (uint16_t)(1 + (x + y) % 5);
            if (x == 0 || y == 0 || x == 39 || y == 29) {
                c.layer[0] = 20;
                c.attribute = 1;
            }
            if (x >= 30 && x <= 33 && y >= 20 && y <= 22) {
                c.layer[0] = 165;
                c.attribute = 2;
            }
        }
    // This tile belongs to an animated group as well, so animation also occurs on a layer above
    // the ground.
    m.cell(2, 2).layer[2] = 560;
    m.events = {
        {38, 15, Warp, 2, 2, 0, FIXTURE_SMALL_MAP, 0},
        {5, 20, Teleport, 10, 20, 1, "", 0},
        {20, 5, Door, 3, 3, 0, FIXTURE_SMALL_MAP, 25},
        {8, 5, Sign, 0, 0, 0, "Sign.txt", 0},
        {14, 5, Shop, 0, 0, 0, "Shop.sto", 0},
    };
    // Positions are stored doubled here: 320 and 192 mean pixel (160, 96), tile (10, 6). The
    // monsters below use plain pixels.
    m.npcs = {
        {320, 192, 0, "Hello.txt", 0},
        {576, 448, 1, "Hello.txt", 1},
    };
    m.monsters = {
        {224, 144, 0, 20, 0, 5, 0, 0, 2, 0},
        {400, 320, 1, 20, 0, 5, 0, 0, 2, 1},
        {480, 160, 0, 20, 0, 5, 0, 0, 2, 2},
    };
    return m;
}

TestMap small_map() {
    TestMap m(8, 6);
    m.tileset = "Tiles.bmp";
    m.charset = "People.bmp";
    m.monsterset = "Beasts.bmp";
    for (TestCell& c : m.cells) c.layer[0] = 3;
    // Leads back to the quest's start tile, so a test can go through both maps and return.
    m.events = {{6, 3, Warp, 12, 9, 0, FIXTURE_START_MAP, 0}};
    m.monsters = {{64, 48, 1, 10, 0, 3, 0, 0, 0, 1}};
    return m;
}

}  // namespace

TestMap clean_map() {
    TestMap m(20, 15);
    m.tileset = "Tiles.bmp";
    m.charset = "People.bmp";
    m.monsterset = "Beasts.bmp";
    for (TestCell& c : m.cells) c.layer[0] = 1;
    return m;
}

void write_plain_sets(const std::string& dir) {
    const std::string d = dir.empty() ? "." : dir;
    for (const char* folder : {"Tilesets", "Charsets", "Monstersets"})
        write_bmp(d + "/" + folder + "/Plain.bmp", 16, 16, Rgb{128, 128, 128});
}

// Takes the map by value, so the caller's own copy keeps its set names.
TestMap on_plain_sets(TestMap m) {
    m.tileset = m.charset = m.monsterset = "Plain.bmp";
    return m;
}

void write_fixture_quest(const std::string& dir) {
    // An empty dir would turn the paths into absolute ones such as /Engine.prj.
    const std::string d = dir.empty() ? "." : dir;
    auto at = [&](const char* rel) { return d + "/" + rel; };

    write_start_file(at("Engine.prj"), 12, 9, FIXTURE_START_MAP);
    write_settings_file(at("Engine.ini"), 0, 1);

    // Fixed pictures.
    write_bmp(at("Playersets/KestorPortrait.bmp"), 16, 16, [](int x, int y) {
        return (x >= 4 && x < 12 && y >= 2 && y < 14) ? Rgb{232, 184, 136} : Rgb{40, 80, 160};
    });
    write_bmp(at("Graphic/PortraitRect.bmp"), 16, 16, [](int x, int y) {
        return (x == 0 || y == 0 || x == 15 || y == 15) ? Rgb{248, 216, 64} : MAGENTA;
    });
    write_bmp(at("Graphic/Shadow.bmp"), 12, 6, [](int x, int y) {
        // Doubled coordinates put the centre between pixels, at (5.5, 2.5), without fractions. The
        // test is an ellipse multiplied out: (0, 2) gives 4356 + 144 = 4500, within 5184, and is
        // dark; the corner (0, 0) gives 7956 and stays transparent.
        int dx = 2 * x - 11, dy = 2 * y - 5;
        return dx * dx * 36 + dy * dy * 144 <= 36 * 144 ? Rgb{24, 24, 24} : MAGENTA;
    });
    write_bmp(at("Graphic/Fonts/Brightfen.bmp"), 256, 128, glyph_sheet(16, false, white_row));
    write_cell_sheet(at("Graphic/Skeleton.bmp"), 40, 400, 40, 40, 8);
    write_bmp(at("Graphic/Fonts/SmallFont.bmp"), 88, 8, glyph_sheet(8, true, white_row));
    write_bmp(at("Graphic/Fonts/RedSmallFont.bmp"), 88, 24, glyph_sheet(8, true, red_font_row));
    write_bmp(at("Graphic/hand.bmp"), 16, 16, [](int x, int y) {
        // Narrows by a pixel on each side every two rows, from the full width at the top to x 7
        // and 8 at the bottom.
        return (x >= y / 2 && x < 16 - y / 2) ? Rgb{248, 248, 0} : MAGENTA;
    });
    write_bmp(at("Graphic/EnergyBar.bmp"), 22, 35, [](int x, int y) {
        // Five pictures of 7 rows stand one above the other, each with two bars 11 pixels wide.
        // Inside the grey frame, levels 0..4 fill 0, 2, 4, 6 and 9 of the 9 columns.
        const int level = y / 7, col = x % 11;
        if (y % 7 == 0 || y % 7 == 6 || col == 0 || col == 10) return Rgb{64, 64, 64};
        if (col - 1 < level * 9 / 4) return x < 11 ? Rgb{248, 136, 0} : Rgb{0, 136, 248};
        return Rgb{16, 16, 16};
    });
    write_bmp(at("Graphic/SelectionRect.bmp"), 24, 24, [](int x, int y) {
        return (x < 2 || y < 2 || x >= 22 || y >= 22) ? Rgb{248, 248, 96} : MAGENTA;
    });
    write_cell_sheet(at("Graphic/Objects.bmp"), 48, 16, 16, 16, 2);

    // Sets.
    write_bmp(at("Playersets/KestorSword.bmp"), 320, 1020, hero_pixel);
    write_cell_sheet(at("Dialogsets/Default.bmp"), 48, 80, 16, 16, 0);
    write_cell_sheet(at("Magicsets/GemAttack.bmp"), 60, 720, 60, 60, 12);
    // The sheet is ten cells wide, as cut_tileset expects, so a cell's index equals its tile
    // number.
    write_cell_sheet(at("Tilesets/Tiles.bmp"), 160, 960, 16, 16, 0);
    write_cell_sheet(at("Charsets/People.bmp"), 100, 480, 25, 40, 4);
    write_cell_sheet(at("Monstersets/Beasts.bmp"), 480, 600, 60, 60, 10);

    // Maps, texts, the store and the music.
    write_map(at("Maps/Start.map"), start_map());
    write_map(at("Maps/Small.map"), small_map());
    write_text_file(at("Texts/Hello.txt"), "Hello, traveller. The roads\nto the north are closed\nuntil the snow melts.");
    write_text_file(at("Texts/Sign.txt"), "North: the old mill.\nEast: the market.");
    write_store_file(at("Store/Shop.sto"), {{0, 10}, {1, 20}, {2, 50}});
    write_midi_file(at("Musics/Theme.mid"), 60);
}

int banner_count() {
    int n = 0;
    // Adds the flag itself, so each text that owns its sheet counts as one; an empty list gives 0.
    for (const FloatingText* f = floating_texts; f; f = f->next) n += f->owns_sheet;
    return n;
}
