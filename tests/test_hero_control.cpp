// The hero's controls, pass by pass, on a hand-built world.
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/timers.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"

namespace {

// Every key these tests force down. hold() and TearDown() release only what is listed here, so a
// key used without being added would stay down into the next test.
const int held_keys[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_X, KEY_Z, KEY_A, KEY_S};

class HeroControl : public ::testing::Test {
protected:
    void SetUp() override {
        i_reset_virtual();
        // The bitmaps below are made only once the display is open, and TearDown() destroys them
        // before closing it. A failed assertion here skips the rest of SetUp() and the test body,
        // but TearDown() still runs.
        ASSERT_TRUE(i_open_display(16, 1, 320, 240));
        back_buffer = create_bitmap(352, 272);
        filter_buffer = create_bitmap(640, 480);
        reset_entities();
        player_index = 0;
        target_index = 0;
        for (uint8_t& r : hit_recovery) r = HIT_RECOVERY_IDLE;
        clear_world();
        map_width = 40;
        map_height = 30;
        camera_x = camera_y = 0;
        set_menu(MenuWalking);
        menu_cursor = 0;
        // With all the tick flags down, no pass or gauge refill is due until a test raises a flag
        // itself.
        game_tick = gauge_tick = float_tick = behaviour_tick = 0;
        place(100, 100);
    }
    void TearDown() override {
        for (int k : held_keys) i_force_key(k, false);
        destroy_bitmap(back_buffer);
        destroy_bitmap(filter_buffer);
        back_buffer = filter_buffer = nullptr;
        i_close();
    }
    // Sets the position directly, with no collision test and no camera movement, so a test that
    // depends on the view must set the camera as well.
    void place(int x, int y) {
        hero().x = (uint16_t)x;
        hero().y = (uint16_t)y;
    }
    // Replaces the whole set of held keys: everything is released first, then the given keys go
    // down. A test that adds a key while another stays on its first press calls i_force_key()
    // instead.
    void hold(std::initializer_list<int> keys) {
        for (int k : held_keys) i_force_key(k, false);
        for (int k : keys) i_force_key(k, true);
    }
    void block(int cx, int cy) { map_cells[cx][cy].attribute = 2; }
};

// Up wins over Down and Left over Right, rather than the two cancelling out. One walking step is 4
// pixels, hence 96.
TEST_F(HeroControl, OpposedArrowsPreferUpAndLeft) {
    hold({KEY_UP, KEY_DOWN});
    hero_control();
    EXPECT_EQ(hero().y, 96);
    EXPECT_EQ(hero().dir, Up);
    hold({KEY_LEFT, KEY_RIGHT});
    hero_control();
    EXPECT_EQ(hero().x, 96);
    EXPECT_EQ(hero().dir, Left);
}

TEST_F(HeroControl, DiagonalFacesSidewaysAndCountsOneFramePerPass) {
    // Two arrows move the hero on both axes in one pass, 3 x 4 = 12 pixels each, yet the frame
    // must advance by one and not by two.
    hold({KEY_UP, KEY_LEFT});
    for (int pass = 1; pass <= 3; ++pass) {
        hero_control();
        EXPECT_EQ(hero().frame, pass);
    }
    EXPECT_EQ(hero().x, 88);
    EXPECT_EQ(hero().y, 88);
    EXPECT_EQ(hero().dir, Left);
    EXPECT_EQ(hero().state, Walk);
    hold({});
    hero_control();
    EXPECT_EQ(hero().state, Stand);
    EXPECT_EQ(hero().frame, 0);
}

TEST_F(HeroControl, RunningStopsFourPixelsShortOfAWallWhereWalkingCloses) {
    // Wall in column 8 (x 128..143); the box's right edge at 124 is 4 away.
    block(8, 6);
    place(112, 100);
    hold({KEY_RIGHT, KEY_X});
    hero_control();
    EXPECT_EQ(hero().x, 112);
    // The scope operator is needed: inside a fixture a plain Run would find the member function of
    // ::testing::Test.
    EXPECT_EQ(hero().state, ::Run);
    EXPECT_EQ(hero().frame, 1);   // the animation runs on against the wall
    hold({KEY_RIGHT});
    hero_control();
    // 116 + 12 = 128, the wall's first pixel. The run step was longer than the 4 pixel gap and was
    // refused whole, not cut to fit, which is why only walking closes it.
    EXPECT_EQ(hero().x, 116);
    hero_control();
    EXPECT_EQ(hero().x, 116);     // flush with the wall
    EXPECT_EQ(hero().frame, 3);
}

// Same distances as the wall test, with a character at x 128 in place of the wall, so both kinds
// of obstacle must stop a run alike.
TEST_F(HeroControl, RunningStopsShortOfAnotherEntity) {
    Entity& npc = entities[1];
    // Slot 0 is the hero, so the first other entity goes in slot 1. Its data is attached and
    // npc_count set before recount_entities() brings the totals into line.
    npc = Entity{};
    npc.x = 128; npc.y = 100; npc.w = 12; npc.h = 8;
    npc.kind = Character;
    npc.data = new_npc_info(0, "");
    npc_count = 1;
    recount_entities();
    place(112, 100);
    hold({KEY_RIGHT, KEY_X});
    hero_control();
    EXPECT_EQ(hero().x, 112);
    hold({KEY_RIGHT});
    hero_control();
    EXPECT_EQ(hero().x, 116);
}

// Unlike a wall, the map's edge shortens a run step: from x 4 the hero lands on 0, and from 624 on
// 628, where the 12 pixel box ends at 640.
TEST_F(HeroControl, RunStepsEndOnTheMapEdge) {
    place(4, 100);
    hold({KEY_LEFT, KEY_X});
    hero_control();
    EXPECT_EQ(hero().x, 0);
    hero_control();
    // Coordinates are unsigned 16 bit values, so an unchecked step left from 0 would wrap to the
    // far right.
    EXPECT_EQ(hero().x, 0);
    place(624, 100);   // box right edge 636 on a 640-pixel map
    hold({KEY_RIGHT, KEY_X});
    hero_control();
    EXPECT_EQ(hero().x, 628);
    EXPECT_EQ(hero().x + hero().w, 640);
    hero_control();
    EXPECT_EQ(hero().x, 628);
}

TEST_F(HeroControl, CameraFollowsWithinItsLimits) {
    struct Case {
        // In order: map size in cells, camera before the pass, hero before the pass. The camera
        // moves with the step but stays between 0 and the map size less the 20 x 15 cell view.
        int map_w, map_h, cam_x, cam_y, x, y;
        std::initializer_list<int> keys;
        int want_cam_x, want_cam_y;
    } cases[] = {
        {40, 30, 0, 4, 100, 40, {KEY_UP, KEY_X}, 0, 0},        // running up from camera_y 4
        {40, 30, 0, 100, 100, 140, {KEY_UP}, 0, 96},            // view y 40 < 60
        {40, 30, 0, 0, 100, 200, {KEY_DOWN}, 0, 4},             // view y 204 > 180
        {40, 30, 0, 236, 100, 430, {KEY_DOWN, KEY_X}, 0, 240},  // stops at (30 - 15) * 16
        {40, 30, 316, 0, 600, 100, {KEY_RIGHT}, 320, 0},        // stops at (40 - 20) * 16
        {20, 15, 0, 0, 300, 100, {KEY_RIGHT}, 0, 0},            // a 20-wide map never scrolls
        {40, 30, 100, 0, 150, 100, {KEY_LEFT}, 96, 0},          // view x 46 < 80
    };
    // Only the map size, camera, position and keys are set anew for each case; the rest of the
    // hero's state carries over from the one before.
    for (const Case& c : cases) {
        map_width = (uint8_t)c.map_w;
        map_height = (uint8_t)c.map_h;
        camera_x = (uint16_t)c.cam_x;
        camera_y = (uint16_t)c.cam_y;
        place(c.x, c.y);
        hold(c.keys);
        hero_control();
        EXPECT_EQ(camera_x, c.want_cam_x) << c.x << "," << c.y;
        EXPECT_EQ(camera_y, c.want_cam_y) << c.x << "," << c.y;
    }
}

// The view scrolls when the hero, after its step, stands left of view x 80,
// right of 240, above view y 60 or below 180: each threshold, at and one
// pixel to either side, with the camera at (100, 100) and a walking step of 4.
TEST_F(HeroControl, CameraScrollsOnlyPastEachThreshold) {
    struct Case {
        int key;
        int view_after;   // the hero's view x or y after the step
        bool scrolls;
    } cases[] = {
        {KEY_LEFT, 79, true},   {KEY_LEFT, 80, false},   {KEY_LEFT, 81, false},
        {KEY_RIGHT, 239, false}, {KEY_RIGHT, 240, false}, {KEY_RIGHT, 241, true},
        {KEY_UP, 59, true},     {KEY_UP, 60, false},     {KEY_UP, 61, false},
        {KEY_DOWN, 179, false}, {KEY_DOWN, 180, false},  {KEY_DOWN, 181, true},
    };
    for (const Case& c : cases) {
        const bool horizontal = c.key == KEY_LEFT || c.key == KEY_RIGHT;
        const int step = (c.key == KEY_LEFT || c.key == KEY_UP) ? -4 : 4;
        camera_x = camera_y = 100;
        // Works back from the wanted result. For Left and 79 the hero must end at 179, so it
        // starts at 183, and since 79 is below 80 the camera goes from 100 to 96.
        const int after = 100 + c.view_after;   // world position after the step
        // The other axis sits at view 100, inside both the 80..240 and the 60..180 band, so it
        // cannot scroll by itself.
        if (horizontal) place(after - step, 100 + 100);
        else place(100 + 100, after - step);
        hold({c.key});
        hero_control();
        SCOPED_TRACE(::testing::Message() << (horizontal ? "view x " : "view y ") << c.view_after);
        // Without the full step the hero would not be at the threshold under test, and the camera
        // checks would mean nothing.
        ASSERT_EQ(horizontal ? hero().x : hero().y, after);
        const int moved = c.scrolls ? step : 0;
        EXPECT_EQ(camera_x, horizontal ? 100 + moved : 100);
        EXPECT_EQ(camera_y, horizontal ? 100 : 100 + moved);
    }
}

TEST_F(HeroControl, SwingNeedsAFullGaugeAndDropsAPendingRefill) {
    hero_stats()->weapon_gauge = 3;
    hold({KEY_Z});
    hero_control();
    EXPECT_EQ(hero().state, Stand);
    EXPECT_EQ(hero_stats()->weapon_gauge, 3);
    gauge_tick = FLAG_RAISED;
    // Gauges refill on a spin of the main loop even when no game pass is due, here from 3 to 4.
    ASSERT_TRUE(main_loop_spin());   // refill on the spin, no pass due
    EXPECT_EQ(hero_stats()->weapon_gauge, 4);
    gauge_tick = FLAG_RAISED;        // due, but the swing starts first
    hero_control();
    EXPECT_EQ(hero().state, Attack);
    EXPECT_EQ(hero_stats()->weapon_gauge, 0);
    // Starting the swing also clears the raised flag; otherwise the emptied gauge would get a
    // point back at once.
    EXPECT_EQ(gauge_tick, 0);
}

TEST_F(HeroControl, MagicKeyWithoutMonstersInSightPausesAndStaysWalking) {
    // One monster, right of the view: out of sight.
    Entity& m = entities[1];
    m = Entity{};
    // With the camera at 0 the view ends at x 319, so this monster is alive but cannot be
    // targeted.
    m.x = 330; m.y = 100; m.w = 12; m.h = 8;
    m.kind = Monster;
    m.data = new_monster_stats(0);
    monster_count = 1;
    recount_entities();
    int64_t t0 = i_virtual_time();
    hold({KEY_A});
    hero_control();
    EXPECT_EQ(menu_state, MenuWalking);
    // A search that finds no target must not cost the gauge.
    EXPECT_EQ(hero_stats()->magic_gauge, GAUGE_FULL);
    ASSERT_NE(floating_texts, nullptr);
    EXPECT_TRUE(floating_texts->owns_sheet) << "a banner says so";
    clear_floating_texts();
    EXPECT_EQ(i_virtual_time() - t0, pause_to_timer(100));
    hero_stats()->magic_gauge = 3;
    t0 = i_virtual_time();
    hero_control();
    EXPECT_EQ(i_virtual_time(), t0);   // a low gauge does nothing, no pause
}

// An A press that finds the magic gauge low waits, held, for the gauge: as
// a held Z swings once the weapon gauge is full.
TEST_F(HeroControl, HeldMagicKeyOpensThePointerOnceTheGaugeIsFull) {
    Entity& m = entities[1];
    m = Entity{};
    // Same monster data as in the test before, but at x 200, inside the view, so that the pointer
    // has a target.
    m.x = 200; m.y = 100; m.w = 12; m.h = 8;
    m.kind = Monster;
    m.data = new_monster_stats(0);
    monster_count = 1;
    recount_entities();
    hero_stats()->magic_gauge = 3;
    hold({KEY_A});
    hero_control();
    EXPECT_EQ(menu_state, MenuWalking);
    hero_control();
    EXPECT_EQ(menu_state, MenuWalking) << "still below full";
    gauge_tick = FLAG_RAISED;
    ASSERT_TRUE(main_loop_spin());
    ASSERT_EQ(hero_stats()->magic_gauge, GAUGE_FULL);
    // Read after the spin, so that the difference covers only the pause made on opening the
    // pointer.
    int64_t t0 = i_virtual_time();
    hero_control();
    EXPECT_EQ(menu_state, MenuTarget);
    EXPECT_EQ(target_index, 1);
    EXPECT_EQ(i_virtual_time() - t0, pause_to_timer(100));
    // A is still down from the press that opened the pointer. If the pointer acted on the held key
    // and not on a new press, it would close again straight away.
    target_pointer_keys();
    EXPECT_EQ(menu_state, MenuTarget) << "the press that opened the pointer does not close it";
}

// S is not read while A is held, and its press is kept for when A is let go.
TEST_F(HeroControl, InventoryKeyWaitsWhileTheMagicKeyIsHeld) {
    hero_stats()->item_counts[0] = 1;
    // An empty gauge keeps the held A from opening the pointer, so nothing but the key itself
    // holds S back.
    hero_stats()->magic_gauge = 0;
    hold({KEY_A});
    hero_control();
    i_force_key(KEY_S, true);   // A stays down on the same press
    hero_control();
    EXPECT_EQ(menu_state, MenuWalking);
    i_force_key(KEY_A, false);
    hero_control();
    EXPECT_EQ(menu_state, MenuInventory);
}

TEST_F(HeroControl, InventoryKeyPausesEvenWhenEmpty) {
    int64_t t0 = i_virtual_time();
    hold({KEY_S});
    hero_control();
    EXPECT_EQ(menu_state, MenuWalking);
    EXPECT_EQ(i_virtual_time() - t0, pause_to_timer(100));
    hero_stats()->item_counts[0] = 1;
    // S is still down, and there is now an item to show, but the press was spent on the empty
    // inventory.
    hero_control();
    EXPECT_EQ(menu_state, MenuWalking);   // that press was used
    hold({});
    // A pass with no key held lets the controls see the release, so that the next S counts as a
    // new press.
    hero_control();
    hold({KEY_S});
    hero_control();
    EXPECT_EQ(menu_state, MenuInventory);
}

TEST_F(HeroControl, SwingFacingRightRunsFourPassesWithTheRightZone) {
    BITMAP* cell = create_bitmap(80, 60);
    // Magenta is Allegro's transparent colour at this depth, so the frame draws nothing; only its
    // size of 80 x 60 matters.
    clear_to_color(cell, makecol(255, 0, 255));
    RLE_SPRITE* first = get_rle_sprite(cell);
    RLE_SPRITE* saved = player_frames[0];
    player_frames[0] = first;
    WeaponZone z = weapon_zone(Right);
    // Right and Left mirror each other across the 80 pixel frame: Right starts at 46, and Left
    // ends at 80 - 46 = 34.
    EXPECT_EQ(z.x0, 46);
    EXPECT_EQ(z.x1, 80);
    EXPECT_EQ(z.y0, 0);
    EXPECT_EQ(z.y1, 60);
    WeaponZone down = weapon_zone(Down);
    EXPECT_EQ(down.y0, 48);
    EXPECT_EQ(weapon_zone(Left).x1, 34);
    EXPECT_EQ(weapon_zone(Up).y1, 48);

    hero().dir = Right;
    hold({KEY_Z});
    hero_control();
    ASSERT_EQ(hero().state, Attack);
    // Z is let go so that the passes below show one swing running out by itself.
    hold({});
    for (int pass = 1; pass <= 4; ++pass) {
        game_pass();
        // Passes 1 to 3 show frames 1 to 3; the fourth ends the swing and returns the hero to
        // Stand with frame 0.
        EXPECT_EQ(hero().state, pass < 4 ? Attack : Stand) << pass;
        EXPECT_EQ(hero().frame, pass < 4 ? pass : 0) << pass;
    }
    // player_frames is shared beyond this test, so the old entry goes back before the temporary
    // sprite is destroyed.
    player_frames[0] = saved;
    destroy_rle_sprite(first);
    destroy_bitmap(cell);
}

TEST_F(HeroControl, OpenMenuFreezesTheHeroButNotTheSwing) {
    hero().state = Walk;
    hero().frame = 3;
    set_menu(MenuInventory);
    hero_stats()->item_counts[0] = 1;
    hold({KEY_LEFT});
    game_pass();
    // With the menu closed, the held Left would have moved the hero to 96. State and frame must
    // stay too: the open menu does not count as letting go of the keys, which would give Stand and
    // frame 0.
    EXPECT_EQ(hero().x, 100);
    EXPECT_EQ(hero().state, Walk);
    EXPECT_EQ(hero().frame, 3);
}

}  // namespace
