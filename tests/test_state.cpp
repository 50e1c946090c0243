/*
 * Checks the list of shared game fields and the functions that depend on it: the list is compared
 * with the header that declares the fields, its entries are read as numbers, and the two resets
 * and the checksum are run on known values. The tests write straight into the shared globals, so
 * the fixture copies the bytes of each listed field before a test and puts them back afterwards. A
 * field left off the list would therefore leak from one test into the next.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/state.h"

namespace {

// Keeps every shared field's bytes and puts them back, through the same list
// the render tests use.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < state_field_count; ++i) {
            const StateField& f = state_fields[i];
            // Raw bytes are copied, so for a pointer field only the address is kept, not what it
            // points to.
            saved_.emplace_back((const unsigned char*)f.at, (const unsigned char*)f.at + f.size);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < state_field_count; ++i)
            std::memcpy(state_fields[i].at, saved_[i].data(), state_fields[i].size);
    }

private:
    // Entry i belongs to state_fields[i]; TearDown relies on that shared index.
    std::vector<std::vector<unsigned char>> saved_;
};

TEST_F(StateTest, FieldListHasEachFieldOnceAndNumbersTheStateFileCanShow) {
    std::set<std::string> names, keys;
    for (size_t i = 0; i < state_field_count; ++i) {
        const StateField& f = state_fields[i];
        EXPECT_TRUE(names.insert(f.name).second) << f.name << " listed twice";
        // A null report means the field stays out of the state file, so only its name is checked.
        if (f.report) {
            EXPECT_TRUE(keys.insert(f.report).second) << f.report << " reported twice";
            if (!f.text) {
                // A field reported as a number must have one of these widths; a text field may
                // have any size.
                EXPECT_TRUE(f.size == 1 || f.size == 2 || f.size == 4) << f.name;
            }
        }
        // No two entries share bytes: a restore would otherwise write one over the other.
        const char* a = (const char*)f.at;
        for (size_t j = i + 1; j < state_field_count; ++j) {
            const char* b = (const char*)state_fields[j].at;
            // The ranges are half open, so neighbours that only touch pass: 4 bytes at 100 end at
            // 104, where the next may begin.
            EXPECT_TRUE(a + f.size <= b || b + state_fields[j].size <= a)
                << f.name << " overlaps " << state_fields[j].name;
        }
    }
    // The state file's keys, in its order.
    std::vector<std::string> shown;
    for (size_t i = 0; i < state_field_count; ++i)
        if (state_fields[i].report) shown.push_back(state_fields[i].report);
    // The vectors are compared in order, so moving a reported entry fails here just as adding or
    // removing one does.
    const std::vector<std::string> expected = {"map", "map_width", "map_height", "camera_x",
                                               "camera_y", "menu_state", "menu_cursor",
                                               "target_index", "player_index", "entity_count", "rng"};
    EXPECT_EQ(shown, expected);
}

// The list is written by hand beside the declarations; read from the header
// itself, every shared field declared there must be in it, and nothing else.
TEST_F(StateTest, FieldListNamesEveryFieldTheHeaderDeclares) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/src/base/state.h");
    ASSERT_TRUE(in) << "src/base/state.h cannot be read";
    // "extern TYPE NAME[...]...;" at the start of a line; functions have a '('.
    std::set<std::string> declared, listed;
    for (std::string line; std::getline(in, line);) {
        std::string decl = line.substr(0, line.find(';'));
        if (decl.rfind("extern ", 0) != 0 || decl.find('(') != std::string::npos) continue;
        // Cuts at the first bracket and then walks back over the identifier: "extern int
        // grid[4][5];" becomes "extern int grid", and the walk from its end yields "grid".
        decl = decl.substr(0, decl.find('['));
        const size_t end = decl.find_last_not_of(' ') + 1;
        size_t begin = end;
        while (begin > 0 && (std::isalnum((unsigned char)decl[begin - 1]) || decl[begin - 1] == '_')) --begin;
        declared.insert(decl.substr(begin, end - begin));
    }
    // The list and its length are declared in the same form but are not fields themselves.
    declared.erase("state_fields");
    declared.erase("state_field_count");
    for (size_t i = 0; i < state_field_count; ++i) listed.insert(state_fields[i].name);
    // An empty parse would let the first loop below pass with nothing checked, so the count is
    // tested first.
    EXPECT_GT(declared.size(), 40u) << "the declarations were not found";
    for (const std::string& name : declared) EXPECT_TRUE(listed.count(name)) << name << " is not in state_fields";
    for (const std::string& name : listed) EXPECT_TRUE(declared.count(name)) << name << " is not declared in state.h";
}

TEST_F(StateTest, NumbersAreReadAtTheirOwnWidth) {
    // Both values are wider than a narrow read could return: one byte of 0x1234 is at most 0x34,
    // and 16 bits of 0x89ABCDEF cannot hold it.
    camera_x = 0x1234;
    rng_state = 0x89ABCDEFu;
    set_menu(MenuShop);
    for (size_t i = 0; i < state_field_count; ++i) {
        const StateField& f = state_fields[i];
        if (f.at == &camera_x) { EXPECT_EQ(state_field_number(f), 0x1234u); }
        if (f.at == &rng_state) { EXPECT_EQ(state_field_number(f), 0x89ABCDEFu); }
        if (f.at == &menu_state) { EXPECT_EQ(state_field_number(f), 3u); }
    }
}

// Moves the fields off their starting values, so a reset that skips one of them shows up in the
// checks after it.
void scribble() {
    entity_count = 9; npc_count = 3; monster_count = 5;
    player_index = 4; target_index = 7;
    set_menu(MenuInventory); menu_cursor = 6;
    camera_x = 100; camera_y = 200;
    map_width = 40; map_height = 30;
    for (uint8_t& r : hit_recovery) r = 2;
}

TEST_F(StateTest, ResetGivesAFreshStart) {
    scribble();
    reset_game_state();
    // One entity rather than none: player_index returns to 0, and that slot has to lie inside the
    // count.
    EXPECT_EQ(entity_count, 1);
    EXPECT_EQ(npc_count, 0);
    EXPECT_EQ(monster_count, 0);
    EXPECT_EQ(player_index, 0);
    EXPECT_EQ(target_index, 0);
    EXPECT_EQ(menu_state, MenuWalking);
    EXPECT_EQ(menu_cursor, 0);
    EXPECT_EQ(camera_x, 0);
    EXPECT_EQ(camera_y, 0);
    EXPECT_EQ(map_width, 0);
    EXPECT_EQ(map_height, 0);
    for (uint8_t r : hit_recovery) EXPECT_EQ(r, HIT_RECOVERY_IDLE);
}

TEST_F(StateTest, NewMapResetKeepsCameraCursorAndRecovery) {
    scribble();
    reset_map_state();
    EXPECT_EQ(entity_count, 1);
    EXPECT_EQ(npc_count, 0);
    EXPECT_EQ(monster_count, 0);
    EXPECT_EQ(player_index, 0);
    EXPECT_EQ(target_index, 0);
    EXPECT_EQ(menu_state, MenuWalking);
    // place_camera, the menus and the combat rules own these after a load.
    EXPECT_EQ(menu_cursor, 6);
    EXPECT_EQ(camera_x, 100);
    // The map's size survives too, so the old 40 stays until something else writes it.
    EXPECT_EQ(map_width, 40);
    EXPECT_EQ(hit_recovery[0], 2);
}

}  // namespace

namespace {

// Two runs that play alike hold the same values at other addresses: the
// checksum a recording keeps after each pass must see the one, not the other.
TEST_F(StateTest, TheChecksumSeesTheGameNotWhereItLies) {
    reset_game_state();
    // Static because the lambdas below become plain function pointers: they capture nothing and
    // can name only statics and globals.
    static PlayerStats a{}, b{};
    a.hp = b.hp = 30;
    // Not real pictures, only two different non-null addresses. This works as long as the checksum
    // asks whether a picture is there and does not read through the pointer.
    static BITMAP* const one = reinterpret_cast<BITMAP*>(&a);
    static BITMAP* const other = reinterpret_cast<BITMAP*>(&b);
    static MapEvent ev_a{}, ev_b{};
    std::strcpy(ev_a.name, "Small.map");
    std::strcpy(ev_b.name, "Small.map");
    entity_count = 1;
    entities[0] = Entity{};
    entities[0].kind = Hero;
    entities[0].data = &a;
    // With a 2 by 2 map, cell [1][1] counts and cell [3][3] does not.
    map_width = map_height = 2;
    map_cells[1][1].event = &ev_a;
    back_buffer = one;
    const uint32_t first = state_checksum();

    entities[0].data = &b;
    map_cells[1][1].event = &ev_b;
    back_buffer = other;
    entities[5].x = 77;            // a slot past entity_count
    map_cells[3][3].layer[0] = 9;  // a cell past the map
    EXPECT_EQ(state_checksum(), first) << "addresses or dead slots count";

    // Each undo writes a fixed value instead of a saved one, so it must match what was there
    // before make; the second check in the loop fails if it does not.
    struct Change { const char* what; void (*make)(); void (*undo)(); };
    const Change changes[] = {
        {"the hero's hit points", [] { b.hp = 31; }, [] { b.hp = 30; }},
        {"an event's map", [] { ev_b.name[0] = 'T'; }, [] { ev_b.name[0] = 'S'; }},
        {"a picture unloaded", [] { back_buffer = nullptr; }, [] { back_buffer = other; }},
        {"a cell of the map", [] { map_cells[0][1].attribute = 1; }, [] { map_cells[0][1].attribute = 0; }},
        {"the generator", [] { rng_state ^= 1; }, [] { rng_state ^= 1; }},
    };
    for (const Change& c : changes) {
        c.make();
        EXPECT_NE(state_checksum(), first) << c.what;
        c.undo();
        EXPECT_EQ(state_checksum(), first) << c.what;
    }
}

}  // namespace
