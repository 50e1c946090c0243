// Test helpers: a temporary working folder, writers for every kind of data
// file the game reads, and a tiny complete quest.
//
//   TempDir dir;                       // chdir into a fresh folder
//   write_fixture_quest(".");          // a playable quest in it
//   TestMap m(3, 2);                   // or a map of your own
//   m.events.push_back({1, 1, Warp, 4, 5, 0, "Other.map", 0});
//   write_map("Maps/Test.map", m);
//
// Pictures are written as 24-bit BMP bytes, so they load the same at every
// colour depth. Paths are relative to the working folder; parent folders are
// created as needed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct RLE_SPRITE;

// ---------------------------------------------------------------------------
// Working folder

// Creates a fresh folder under the system's temporary folder and makes it the
// working folder; the destructor goes back and removes it. A death test's
// child leaves through exit(): the folder is removed then too.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

// Puts the world back in its start-up state: every set, tile and event
// released, the grid and names cleared, no music, no floating texts, the
// entity table reset with the hero in slot 0, camera (0, 0), menu state 0.
void reset_world();

// How many banners (floating texts with their own picture) are up.
int banner_count();

// ---------------------------------------------------------------------------
// Colours

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
constexpr Rgb MAGENTA{255, 0, 255};   // transparent in every sheet
constexpr Rgb BLACK{0, 0, 0};

// A colour of its own for every index below 4096: never black or magenta,
// and exact after a round trip through a 15- or 16-bit bitmap.
Rgb cell_rgb(int index);
// The colour as a pixel value of the current colour depth (makecol).
int pixel_of(Rgb c);
// Pixel (x, y) of a run-length sprite: its value in the sprite's depth, or
// -1 where it is transparent or outside the sprite (also for a null sprite).
int sprite_pixel(const RLE_SPRITE* s, int x, int y);

// ---------------------------------------------------------------------------
// Files

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
void write_text_file(const std::string& path, const std::string& text);
std::vector<uint8_t> read_file_bytes(const std::string& path);

// A w x h picture of one colour, or painted pixel by pixel.
void write_bmp(const std::string& path, int w, int h, Rgb fill);
void write_bmp(const std::string& path, int w, int h, const std::function<Rgb(int x, int y)>& paint);
// A sheet of cw x ch cells: the cell in grid column c and row r of the picture
// (c = x / cw, r = y / ch, counting partial cells at the edges) is filled
// with cell_rgb(r * ((w + cw - 1) / cw) + c), inside a magenta border of
// `margin` pixels. So pixel (cw / 2, ch / 2) of a cut sprite tells which
// sheet cell it came from.
void write_cell_sheet(const std::string& path, int w, int h, int cw, int ch, int margin = 0);
// The grid index write_cell_sheet gave the cell at pixel (x, y).
int cell_index(int w, int cw, int ch, int x, int y);

// Store file: u8 count (entries.size() unless given), then (id, price) pairs.
void write_store_file(const std::string& path, const std::vector<std::pair<int32_t, int32_t>>& entries,
                      int count = -1);
// Engine.prj: start column, start row, 80-byte map name.
void write_start_file(const std::string& path, uint8_t tile_x, uint8_t tile_y, const std::string& map);
// Engine.ini: filter mode byte, then windowed as a little-endian i32.
void write_settings_file(const std::string& path, uint8_t filter, int32_t windowed);
// A short valid MIDI file (format 0, one note): `note` makes files differ.
void write_midi_file(const std::string& path, uint8_t note = 60);

// ---------------------------------------------------------------------------
// Map files, built byte by byte

struct TestCell {
    uint16_t layer[3];
    uint8_t attribute;
};

struct TestEvent {
    uint8_t x, y;                  // cell holding the event
    uint8_t type, target_x, target_y, trigger;
    std::string name;
    uint16_t value;
};

struct TestNpc {
    uint16_t x2, y2;               // as stored: twice the pixel position
    uint8_t sprite;
    std::string text_file;
    uint8_t flags;
};

struct TestMonster {
    uint16_t x, y;
    uint8_t sprite;
    uint16_t hp, mp;
    uint32_t exp;
    uint8_t spare_byte;
    uint16_t spare_word;
    uint16_t defence;
    uint8_t move_class;
};

// Names are written into their 80-byte fields as given: a name of 80 bytes
// or more fills the field with no NUL (cut at 80). Counts are written as
// the vectors' sizes (E as u16, N and M as u8).
struct TestMap {
    uint8_t width = 0, height = 0;
    std::vector<TestCell> cells;   // cells[y * width + x], all zero at first
    std::string tileset, charset, monsterset, music;
    std::vector<TestEvent> events;
    std::vector<TestNpc> npcs;
    std::vector<TestMonster> monsters;

    TestMap() = default;
    TestMap(uint8_t w, uint8_t h) : width(w), height(h), cells((size_t)w * h, TestCell{}) {}
    TestCell& cell(int x, int y) { return cells[(size_t)y * width + x]; }
};

std::vector<uint8_t> map_bytes(const TestMap& m);
void write_map(const std::string& path, const TestMap& m);

// ---------------------------------------------------------------------------
// The fixture quest
//
// Every fixed picture at its size, the hero (Playersets/KestorSword.bmp,
// 17 x 4 cells of 80 x 60), Dialogsets/Default.bmp, Magicsets/GemAttack.bmp
// (12 frames of 60 x 60), Tilesets/Tiles.bmp (tile n filled with
// cell_rgb(n)), Charsets/People.bmp (100 x 480: kinds 0..2),
// Monstersets/Beasts.bmp (480 x 600: kinds 0 and 1), Texts/Hello.txt,
// Texts/Sign.txt, Store/Shop.sto (items 0, 1, 2 for 10, 20, 50),
// Musics/Theme.mid, Engine.ini (filter 0, windowed) and Engine.prj (tile
// (12, 9) of Start.map). Character and monster cells are coloured with
// cell_rgb of their sheet cell inside a magenta margin of 4 (characters)
// or 10 (monsters) pixels.
//
// The hero's cells are magenta with a body over the collision box; in the
// attack rows 7..10 a blade fills the facing side of the cell (Down: x
// 24..55, y 48..59; Left: x 0..33, y 20..51; Up: x 24..55, y 0..47; Right:
// x 46..79, y 20..51), so a swing touches a monster standing next to the hero.
//
// Start.map, 40 x 30 (music Theme.mid): ground tiles 1..5, a border of
// wall tile 20 with attribute 1, a pond of animated tile 165 with
// attribute 2 at columns 30..33, rows 20..22, tile 560 on layer 2 at
// (2, 2); events: Warp at (38, 15) to Small.map (2, 2), trigger 0;
// Teleport at (5, 20) to (10, 20), trigger 1; Door at (20, 5) (value 25,
// opens to Small.map (3, 3)), trigger 0; Sign at (8, 5) "Sign.txt"; Shop
// at (14, 5) "Shop.sto". Characters: kind 0 at pixel (160, 96) talking
// "Hello.txt"; kind 1, wandering, at (288, 224). Monsters: kind 0 at
// (224, 144), 20 hp, 5 exp, defence 2, move class 0 (never moves: two
// tiles right of the start tile); kind 1 at (400, 320), move class 1; kind
// 0 at (480, 160), move class 2.
//
// Small.map, 8 x 6 (no music): ground tile 3, a Warp at (6, 3) back to
// Start.map (12, 9), one monster of kind 1 at (64, 48), move class 1.
constexpr const char* FIXTURE_START_MAP = "Start.map";
constexpr const char* FIXTURE_SMALL_MAP = "Small.map";
void write_fixture_quest(const std::string& dir);

// A 20 x 15 map on the fixture's three sets, ground tile 1 everywhere and
// nothing else: a map lint finds no fault in, for a test to add one.
TestMap clean_map();

// Every map the game loads must name its three sets. For tests of maps of
// their own: three small sheets in dir (Tilesets/, Charsets/ and
// Monstersets/Plain.bmp: one 16 x 16 tile, no character, no monster kind),
// and `m` naming them.
void write_plain_sets(const std::string& dir = ".");
TestMap on_plain_sets(TestMap m);
