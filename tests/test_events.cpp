// Map events: which box sets which event off, and what warps, teleports and
// doors do to the hero and the map.
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/i_system.h"
#include "core/main_loop.h"
#include "entities/entity.h"
#include "support/fixture.h"
#include "world/camera.h"
#include "world/events.h"
#include "world/map.h"

namespace {

constexpr int HERO_ROW_Y = 5 * 16 + 4;   // a 12 x 4 box there covers row 5 only
constexpr int MARK_X = 30, MARK_Y = 20;  // where test teleports send the hero

// Shared fixture: each test starts on an empty 40 x 30 map with the virtual clock at zero, so a
// test can compare i_virtual_time() directly with the pause it expects.
class MapEvents : public ::testing::Test {
protected:
    void SetUp() override {
        i_reset_virtual();
        reset_world();
        map_width = 40;
        map_height = 30;
    }
    void TearDown() override {
        reset_world();
        i_reset_virtual();
    }
    // The cell owns the event, and the returned pointer is only for looking at it or changing it.
    // A second put() on the same cell deletes the earlier event, so pointers to that one must not
    // be used afterwards.
    MapEvent* put(int cx, int cy, uint8_t type, uint8_t trigger, uint8_t tx = MARK_X,
                  uint8_t ty = MARK_Y, const char* name = "") {
        MapEvent* e = new_map_event(type, tx, ty, trigger, name);
        delete map_cells[cx][cy].event;
        map_cells[cx][cy].event = e;
        return e;
    }
    void place(int x, int y) {
        hero().x = (uint16_t)x;
        hero().y = (uint16_t)y;
    }
    // An arrival puts the box's top left corner on the cell's corner: cell (30, 20) means x 480, y
    // 320.
    bool teleported_to(int tx, int ty) { return hero().x == tx * 16 && hero().y == ty * 16; }
    // As a member it exists before SetUp() runs and outlasts TearDown(), so it is in place for the
    // relative map paths that Warps writes and loads.
    TempDir dir;
};

struct TriggerCase {
    uint8_t trigger;
    int hero_x;
    bool runs;
};

class TriggerTable : public MapEvents, public ::testing::WithParamInterface<TriggerCase> {};

// The expected rule across columns: triggers 0 and 2 accept a box that merely overlaps the event's
// column, while 1, 3 and 4 refuse one that straddles two. At x 24 the 12 pixel box covers 24..35,
// and column 2 starts at 32.
TEST_P(TriggerTable, EventInColumnTwoOfTheHerosRow) {
    const TriggerCase& tc = GetParam();
    put(2, 5, Teleport, tc.trigger);
    place(tc.hero_x, HERO_ROW_Y);
    check_map_event(hero().x, hero().y, hero().w, hero().h);
    EXPECT_EQ(teleported_to(MARK_X, MARK_Y), tc.runs);
    if (!tc.runs) {
        // Catches a refused event that still moved the hero, but to somewhere other than the mark.
        EXPECT_EQ(hero().x, tc.hero_x);
    }
}

// x 20 covers column 1 only, 24 columns 1 and 2, 32 and 36 column 2 only.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerTable,
    ::testing::Values(TriggerCase{2, 20, false}, TriggerCase{2, 24, true},
                      TriggerCase{2, 32, true}, TriggerCase{2, 36, true},
                      TriggerCase{1, 20, false}, TriggerCase{1, 24, false},
                      TriggerCase{1, 32, true}, TriggerCase{1, 36, true},
                      TriggerCase{0, 24, true}, TriggerCase{3, 24, false},
                      TriggerCase{4, 24, false}, TriggerCase{255, 36, true}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in these names, and they must be
        // unique within the suite. std::to_string also prints the uint8_t trigger as a number, not
        // as a character.
        return "trigger" + std::to_string(info.param.trigger) + "_x" +
               std::to_string(info.param.hero_x);
    });

struct SpanCase {
    const char* what;
    int x, y, w, h;                 // the box
    int first_cx, first_cy;         // event the rule refuses (trigger 1), or -1
    int second_cx, second_cy;       // eligible event
    uint8_t second_trigger;
    bool runs;
};

// Extends the trigger table to rows: trigger 3 accepts a box across two rows of one column but not
// across two columns, trigger 2 the reverse, and trigger 0 accepts both.
class SpanRule : public MapEvents, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(SpanRule, RefusedCellDoesNotHideTheOther) {
    const SpanCase& sc = GetParam();
    // Trigger 1 wants the whole box in one cell, so a spanning box is refused here. The target (1,
    // 1) differs from the mark, which shows which of the two events ran.
    if (sc.first_cx >= 0) put(sc.first_cx, sc.first_cy, Teleport, 1, 1, 1);
    put(sc.second_cx, sc.second_cy, Teleport, sc.second_trigger);
    check_map_event((uint16_t)sc.x, (uint16_t)sc.y, (uint8_t)sc.w, (uint8_t)sc.h);
    EXPECT_EQ(teleported_to(MARK_X, MARK_Y), sc.runs);
    EXPECT_FALSE(teleported_to(1, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpanRule,
    ::testing::Values(
        SpanCase{"two_columns_second", 24, HERO_ROW_Y, 12, 4, 1, 5, 2, 5, 2, true},
        SpanCase{"two_columns_trigger3_refused", 24, HERO_ROW_Y, 12, 4, 1, 5, 2, 5, 3, false},
        SpanCase{"two_rows_second", 40, 76, 4, 8, 2, 4, 2, 5, 3, true},
        SpanCase{"two_rows_trigger0", 40, 76, 4, 8, 2, 4, 2, 5, 0, true},
        SpanCase{"two_rows_trigger2_refused", 40, 76, 4, 8, 2, 4, 2, 5, 2, false},
        SpanCase{"four_cells_trigger0", 24, 76, 12, 8, 1, 4, 2, 5, 0, true},
        SpanCase{"four_cells_trigger2_refused", 24, 76, 12, 8, 1, 4, 2, 5, 2, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(MapEvents, FourCellsRunInColumnThenRowOrder) {
    // Box over columns 1..2 and rows 4..5: (1,4), (1,5), (2,4), (2,5).
    put(2, 4, Teleport, 0, 7, 7);
    // This is the second cell in the order and (2,4) the third, so the hero must land on (8, 8). A
    // row by row search would reach (2,4) first, and running both events would also end on (7, 7).
    put(1, 5, Teleport, 0, 8, 8);
    check_map_event(24, 76, 12, 8);
    EXPECT_TRUE(teleported_to(8, 8));
}

TEST_F(MapEvents, CellsOutsideTheMapAreNeverRead) {
    map_width = 4;
    map_height = 4;
    // Left over from a bigger map: outside the loaded 4 x 4 it does not count.
    MapEvent* stale = put(5, 5, Teleport, 0);
    check_map_event(5 * 16, 5 * 16 + 4, 12, 4);
    check_map_event(60, 60, 12, 4);            // straddles the map's edge
    // 65530 + 254 does not fit in 16 bits: wrapped, it would be 248, which is column 15 and back
    // inside the cell array.
    check_map_event(65530, 65530, 255, 255);   // far outside the grid
    // The hero was never placed in this test, so 192 is simply the x that the reset gave it.
    EXPECT_EQ(hero().x, 192);
    // The cell must let go of the event before it is deleted, or the reset in TearDown() would
    // meet a dangling pointer.
    map_cells[5][5].event = nullptr;
    delete stale;
}

TEST_F(MapEvents, TeleportKeepsFrameAndPlacesCamera) {
    MapEvent* e = put(3, 3, Teleport, 0, 25, 20);
    hero().frame = 3;
    run_map_event(e);
    EXPECT_TRUE(teleported_to(25, 20));
    EXPECT_EQ(hero().frame, 3);
    // The target cell is put 10 columns and 7 rows into the view, giving camera (240, 208). Both
    // lie below this map's limits of 320 and 240, so no clamping hides an error.
    EXPECT_EQ(camera_x, (25 - 10) * 16);
    EXPECT_EQ(camera_y, (20 - 7) * 16);
    EXPECT_EQ(i_virtual_time(), pause_to_timer(200));
}

TEST_F(MapEvents, SignsAndShopsDoNothingWhenWalkedOver) {
    // Trigger 0 and a box wholly inside the cell rule out a refusal by trigger, so only the type
    // can keep the event from acting. 77 stands for a type the game does not know.
    for (uint8_t type : {(uint8_t)Sign, (uint8_t)Shop, (uint8_t)77}) {
        put(2, 5, type, 0, 9, 9, "Sign.txt");
        place(32, HERO_ROW_Y);
        check_map_event(hero().x, hero().y, hero().w, hero().h);
        EXPECT_EQ(hero().x, 32) << "type " << (int)type;
        EXPECT_EQ(i_virtual_time(), 0) << "type " << (int)type;
    }
    run_map_event(nullptr);
}

// What lint takes for an event that sends an arriving hero on at once is
// what the game does with a box inside the event's cell (warps load a map:
// the Warps tests below).
TEST_F(MapEvents, ActsOnTouchIsWhatTheCellDoes) {
    for (uint8_t type : {(uint8_t)Teleport, (uint8_t)Door, (uint8_t)Sign, (uint8_t)Shop, (uint8_t)77})
        for (uint8_t trigger = 0; trigger < 5; ++trigger) {
            // A fresh event is needed every round, because a door that opened in the round before
            // has become a Warp.
            MapEvent* e = put(2, 5, type, trigger, 9, 9, "Next.map");
            e->value = 25;
            place(32, HERO_ROW_Y);
            check_map_event(hero().x, hero().y, hero().w, hero().h);
            // An opened door leaves the hero where it is, so its change of type has to count as
            // acting too.
            const bool acted = hero().x != 32 || e->type != type;   // sent on, or a door opened
            EXPECT_EQ(acted, event_acts_on_touch(type, trigger)) << "type " << (int)type << " trigger " << (int)trigger;
        }
}

struct DoorCase {
    int hero_y;
    int lower_row, upper_row;   // upper_row -1: no row above
};

class DoorRows : public MapEvents, public ::testing::WithParamInterface<DoorCase> {};

// The rows follow from the pixel above the hero, not from the door's own cell in row 6: y 64 gives
// 63 / 16 = row 3, y 68 gives 67 / 16 = row 4. At y 0 the row stays 0 instead of going negative.
TEST_P(DoorRows, RewritesTheCellsAboveTheHero) {
    const DoorCase& dc = GetParam();
    for (int y = 0; y < 8; ++y) {
        map_cells[2][y].layer[0] = 7;
        map_cells[2][y].attribute = 1;
    }
    MapEvent* door = put(2, 6, Door, 0, 3, 4, "Next.map");
    door->value = 25;
    place(32, dc.hero_y);
    run_map_event(door);
    for (int y = 0; y < 8; ++y) {
        // The lower cell takes the door's value, 25, and loses its attribute. The upper one gets
        // 15 and keeps its attribute, and the remaining rows must still hold the filler 7.
        int want = y == dc.lower_row ? 25 : y == dc.upper_row ? 15 : 7;
        EXPECT_EQ(map_cells[2][y].layer[0], want) << "row " << y;
        EXPECT_EQ(map_cells[2][y].attribute, y == dc.lower_row ? 0 : 1) << "row " << y;
    }
    EXPECT_EQ(door->type, Warp);
    // Trigger 1 makes the new warp wait until the box is wholly inside the cell.
    EXPECT_EQ(door->trigger, 1);
    EXPECT_STREQ(door->name, "Next.map");
    EXPECT_EQ(hero().y, dc.hero_y);   // the door itself does not move the hero
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorRows,
    ::testing::Values(DoorCase{64, 3, 2}, DoorCase{68, 4, 3}, DoorCase{16, 0, -1},
                      DoorCase{0, 0, -1}),
    [](const auto& info) { return "y" + std::to_string(info.param.hero_y); });

// Trigger 1, the value an opened door is left with, keeps a Door shut. Cell (2,3) is the one a
// hero at y 64 would have rewritten.
TEST_F(MapEvents, OpenedDoorNeverOpensAgain) {
    MapEvent* door = put(2, 6, Door, 1, 3, 4, "Next.map");
    door->value = 25;
    place(32, 64);
    run_map_event(door);
    EXPECT_EQ(door->type, Door);
    EXPECT_EQ(map_cells[2][3].layer[0], 0);
}

struct AboveCase {
    int x, y;
    int cx, cy;
};

class EventAboveHero : public MapEvents, public ::testing::WithParamInterface<AboveCase> {};

// The column comes from the box's left edge, so x 47 still reads column 2 though the box reaches
// into column 3. Going from y 48 to 49 moves the pixel above from row 2 to row 3.
TEST_P(EventAboveHero, ReadsTheCellOfThePixelAboveTheBox) {
    const AboveCase& ac = GetParam();
    MapEvent* e = put(ac.cx, ac.cy, Sign, 0);
    place(ac.x, ac.y);
    EXPECT_EQ(event_above_hero(), e);
    map_cells[ac.cx][ac.cy].event = nullptr;
    delete e;
    EXPECT_EQ(event_above_hero(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventAboveHero,
                         ::testing::Values(AboveCase{32, 48, 2, 2}, AboveCase{32, 49, 2, 3},
                                           AboveCase{47, 16, 2, 0}, AboveCase{0, 0, 0, 0}));

TEST_F(MapEvents, EventAboveHeroOutsideTheMapIsNone) {
    MapEvent* e = put(2, 2, Sign, 0);
    // Column 2 now lies outside the map, while the event stays in its cell. Restoring the width
    // must bring the same event back.
    map_width = 2;
    place(32, 48);
    EXPECT_EQ(event_above_hero(), nullptr);
    map_width = 40;
    EXPECT_EQ(event_above_hero(), e);
}

// Warps load real map files.
class Warps : public MapEvents {
protected:
    // The sets and both maps must be on disk before load_map(). Other.map has a teleport exactly
    // where the warp and the door of First.map arrive, cell (12, 9), so a test can tell arriving
    // from being sent on.
    void SetUp() override {
        MapEvents::SetUp();
        write_plain_sets();
        TestMap first = on_plain_sets(TestMap(10, 10));
        first.events.push_back({1, 1, Warp, 12, 9, 0, "Other.map", 0});
        first.events.push_back({4, 4, Door, 12, 9, 0, "Other.map", 25});
        write_map("Maps/First.map", first);
        TestMap other = on_plain_sets(TestMap(30, 20));
        other.events.push_back({12, 9, Teleport, 3, 4, 0, "", 0});
        write_map("Maps/Other.map", other);
        load_map("First.map");
    }
};

TEST_F(Warps, WarpLoadsItsOwnNamedMapAndPlacesTheHero) {
    hero().frame = 4;
    // Starts from an open menu so that the return to walking is visible; the frame of 4 does the
    // same for the frame reset.
    set_menu(MenuInventory);
    run_map_event(map_cells[1][1].event);   // released by the load it starts
    EXPECT_STREQ(current_map_name, "Other.map");
    EXPECT_EQ(map_width, 30);
    EXPECT_TRUE(teleported_to(12, 9));
    EXPECT_EQ(hero().frame, 0);
    EXPECT_EQ(menu_state, MenuWalking);
    // Arrival at (192, 144) less 10 columns and 7 rows, 160 and 112 pixels, leaves 32 on both
    // axes.
    EXPECT_EQ(camera_x, 32);
    EXPECT_EQ(camera_y, 32);
    EXPECT_EQ(i_virtual_time(), pause_to_timer(200));
    // The arrival cell's teleport admits the box on the next tick.
    check_map_event(hero().x, hero().y, hero().w, hero().h);
    EXPECT_TRUE(teleported_to(3, 4));
}

TEST_F(Warps, DoorOpenedInsideItsCellWarpsOnTheNextTick) {
    // The box covers y 68..71 and the pixel above it, 67, is still in row 4. The door therefore
    // rewrites its own cell and the one above, and the next check finds the box already inside the
    // new warp.
    place(4 * 16, 4 * 16 + 4);
    check_map_event(hero().x, hero().y, hero().w, hero().h);
    EXPECT_STREQ(current_map_name, "First.map");
    EXPECT_EQ(map_cells[4][4].layer[0], 25);
    EXPECT_EQ(map_cells[4][3].layer[0], 15);
    check_map_event(hero().x, hero().y, hero().w, hero().h);
    EXPECT_STREQ(current_map_name, "Other.map");
}

TEST_F(Warps, DoorOpenedAcrossTwoColumnsWaitsForTheBoxInside) {
    place(4 * 16 - 4, 4 * 16 + 4);   // columns 3 and 4
    check_map_event(hero().x, hero().y, hero().w, hero().h);
    ASSERT_EQ(map_cells[4][4].event->type, Warp);
    // The box covers x 60..71, so the warp's trigger 1 refuses it, however often it is checked,
    // until the hero stands at x 64.
    check_map_event(hero().x, hero().y, hero().w, hero().h);
    EXPECT_STREQ(current_map_name, "First.map");
    place(4 * 16, 4 * 16 + 4);
    check_map_event(hero().x, hero().y, hero().w, hero().h);
    EXPECT_STREQ(current_map_name, "Other.map");
}

}  // namespace
