#include <allegro.h>

#include <gtest/gtest.h>

#include "base/rng.h"
#include "entities/behaviour.h"
#include "entities/entity.h"
#include "world/map.h"

namespace {

// The game's generator, written out again so the expected draws do not come
// from the code under test.
struct Lcg {
    // Unsigned, so the product wraps modulo 2 to the 32nd, which the generator relies on.
    uint32_t state;
    int draw() {
        state = state * 214013u + 2531011u;
        // Bits 16 to 30 give a number from 0 to 32767. From state 1 the new state is 2745024 and
        // the draw is 41.
        return (int)((state >> 16) & 32767u);
    }
    int roll(int n) { return draw() % n; }
};

class Behaviour : public ::testing::Test {
protected:
    void SetUp() override {
        reset_entities();
        player_index = 0;
        target_index = 0;
        for (uint8_t& r : hit_recovery) r = HIT_RECOVERY_IDLE;
        // Hero parked in the bottom-right corner, out of everyone's way.
        entities[0].x = 300;
        entities[0].y = 230;
        map_width = 20;
        map_height = 15;
        for (auto& column : map_cells)
            for (MapCell& c : column) c.attribute = 0;
        rng_state = 1;
    }
    void TearDown() override { reset_entities(); }

    // Room for a long random walk that meets neither an edge nor the hero.
    void open_wide_map() {
        // Cells are 16 pixels wide, so this map is 960 pixels each way. A walk from 480 in steps
        // of 4 gets at most 320 pixels away in 80 steps, so it stays between 160 and 800.
        map_width = 60;
        map_height = 60;
        entities[0].x = 0;
        entities[0].y = 0;
    }

    // Fills the next slot and returns its number. The 12 x 8 box is what the expected positions in
    // the tests rest on, and the counter for the kind goes up before recount_entities runs.
    uint8_t add(uint8_t kind, uint16_t x, uint16_t y, uint8_t dir = Down) {
        uint8_t i = entity_count;
        Entity& e = entities[i];
        e = Entity{};
        e.x = x;
        e.y = y;
        e.w = 12;
        e.h = 8;
        e.dir = dir;
        e.kind = kind;
        if (kind == Monster) {
            MonsterStats* m = new_monster_stats(0);
            m->move_class = 1;
            e.data = m;
            e.draw_dx = 20;
            e.draw_dy = 35;
            monster_count++;
        } else {
            NpcInfo* n = new_npc_info(0, "");
            // A character with this value wanders; IdleKindsDrawNothing sets 2 for one that stays
            // put and uses no draws.
            n->flags = 1;
            e.data = n;
            e.draw_dx = 7;
            e.draw_dy = 30;
            npc_count++;
        }
        recount_entities();
        return i;
    }
};

TEST_F(Behaviour, TouchingBoxesDoNotBlock) {
    // A box covers x to x + w - 1, so this one holds columns 100 to 111 and rows 100 to 107. The
    // neighbour at x = 112 touches it without sharing a pixel, and one step to the right makes
    // them share column 112.
    uint8_t a = add(Monster, 100, 100);
    uint8_t right = add(Character, 112, 100);   // a's right edge on its left edge
    uint8_t below = add(Monster, 100, 108);     // a's bottom edge on its top edge
    struct Case { uint8_t who; int dx, dy; bool blocked; };
    const Case cases[] = {
        {a, 0, 0, false},      {a, 1, 0, true},      {a, 0, 1, true},
        {a, -4, 0, false},     {right, -1, 0, true}, {right, 0, -1, false},
        {below, 0, -1, true},  {below, -12, -1, false},
        {a, 11, 7, true},      // corners share one pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(entity_blocked(c.who, c.dx, c.dy), c.blocked)
            << "slot " << int(c.who) << " moved " << c.dx << "," << c.dy;
}

TEST_F(Behaviour, EveryKindBlocksButOnlyLiveSlots) {
    uint8_t m = add(Monster, 100, 100);
    entities[m].state = Struck;
    entities[0].x = 100;
    entities[0].y = 120;
    EXPECT_TRUE(entity_blocked(m, 0, 20));    // onto the hero
    EXPECT_TRUE(entity_blocked(0, 0, -20));   // the hero onto a struck monster
    // A slot past entity_count is not an entity.
    entities[entity_count] = entities[m];
    // The copy sits exactly where the move of 100 would put m, so the move is free only because
    // the slot is not counted.
    entities[entity_count].x = 200;
    EXPECT_FALSE(entity_blocked(m, 100, 0));
    // The copy holds the same data pointer as m, so it is wiped before the teardown.
    entities[entity_count] = Entity{};
}

TEST_F(Behaviour, WanderingCharacterFollowsTheDraws) {
    open_wide_map();
    uint8_t c = add(Character, 480, 480, Left);
    Lcg g{12345};
    rng_state = g.state;
    int x = 480, y = 480, dir = Left, frame = 0, moves = 0, turns = 0;
    for (int step = 0; step < 60; ++step) {
        // The real step comes first; the test then makes the same draws from its own copy of the
        // state.
        update_behaviour();
        // The rules worked through with the test's own draws.
        if (g.roll(100) > 60) {
            // Rolls of 61 to 99 move the character, and a second roll of 71 to 99 picks a new
            // direction with a third draw. A step thus uses one, two or three draws.
            if (g.roll(100) > 70) {
                dir = g.roll(4);
                turns++;
            }
            // Indexed by direction: 0 is down, 1 left, 2 up and 3 right, 4 pixels a step.
            const int dx[] = {0, -4, 0, 4}, dy[] = {4, 0, -4, 0};
            x += dx[dir];
            y += dy[dir];
            frame = (frame + 1) % 4;
            moves++;
        }
        ASSERT_EQ(rng_state, g.state) << "step " << step;
        ASSERT_EQ(entities[c].x, x) << "step " << step;
        ASSERT_EQ(entities[c].y, y) << "step " << step;
        ASSERT_EQ(entities[c].dir, dir) << "step " << step;
        ASSERT_EQ(entities[c].frame, frame) << "step " << step;
        ASSERT_EQ(entities[c].state, Stand);
    }
    // Guards against a seed that would let the loop pass without walking or turning.
    EXPECT_GT(moves, 5);
    EXPECT_GT(turns, 0);
}

TEST_F(Behaviour, MonsterCycleFollowsTheDraws) {
    open_wide_map();
    uint8_t m = add(Monster, 480, 480, Up);
    Lcg g{777};
    rng_state = g.state;
    int x = 480, y = 480, dir = Up, frame = 0, state = Stand, cycles = 0, alt = 0;
    for (int step = 0; step < 80; ++step) {
        update_behaviour();
        int go = g.roll(100);
        // Mid-cycle the roll is still drawn but overridden, so a started cycle runs through to
        // frame 0 and the draws stay in step.
        if (frame != 0) go = 100;
        if (go <= 60) {
            state = Stand;
        } else {
            state = Walk;
            // Rolled anew on each walking step, so the animation can change within one cycle.
            if (g.roll(100) > 90) {
                state = WalkAlt;
                alt++;
            }
            int turn = g.roll(100);
            // The direction can change only at the start of a cycle. Such a step uses three or
            // four draws, a later one three, and a standing one just the first.
            if (frame != 0) turn = 0;
            if (turn > 70) dir = g.roll(4);
            const int dx[] = {0, -4, 0, 4}, dy[] = {4, 0, -4, 0};
            x += dx[dir];
            y += dy[dir];
            // Counted before the frame moves on, so each cycle adds one.
            if (frame == 0) cycles++;
            frame = (frame + 1) % 4;
        }
        ASSERT_EQ(rng_state, g.state) << "step " << step;
        ASSERT_EQ(entities[m].x, x) << "step " << step;
        ASSERT_EQ(entities[m].y, y) << "step " << step;
        ASSERT_EQ(entities[m].dir, dir) << "step " << step;
        ASSERT_EQ(entities[m].frame, frame) << "step " << step;
        ASSERT_EQ(entities[m].state, state) << "step " << step;
    }
    EXPECT_GT(cycles, 3);
    EXPECT_GT(alt, 0);
}

TEST_F(Behaviour, CharacterFacingAWallTurnsButKeepsItsFrame) {
    uint8_t c = add(Character, 160, 96, Up);
    entities[c].frame = 2;
    // Walls everywhere, its own cell too, so every probe is refused.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 15; ++y) map_cells[x][y].attribute = 1;
    Lcg g{99};
    rng_state = g.state;
    int dir = Up, tries = 0;
    for (int step = 0; step < 40; ++step) {
        update_behaviour();
        if (g.roll(100) > 60) {
            tries++;
            // The new direction is taken before the move is tried, so a refused move still turns
            // the character and uses the same draws.
            if (g.roll(100) > 70) dir = g.roll(4);
        }
        ASSERT_EQ(entities[c].dir, dir);
    }
    EXPECT_GT(tries, 0);
    EXPECT_EQ(rng_state, g.state);
    EXPECT_EQ(entities[c].x, 160);
    EXPECT_EQ(entities[c].y, 96);
    EXPECT_EQ(entities[c].frame, 2);
}

TEST_F(Behaviour, BlockedMonsterWalksOnTheSpot) {
    uint8_t m = add(Monster, 150, 100, Right);
    monster_stats(entities[m])->move_class = 0;   // passes no map test
    // Starting inside a cycle makes all three steps walk whatever the seed. The frame runs 2, 3, 0
    // while x stays, unlike a blocked character, whose frame stands still.
    entities[m].frame = 1;
    for (int expected : {2, 3, 0}) {
        update_behaviour();
        EXPECT_EQ(entities[m].frame, expected);
        EXPECT_NE(entities[m].state, Stand);
        EXPECT_EQ(entities[m].x, 150);
    }
}

// Mid-cycle a monster walks on in its direction whatever the draws say.
TEST_F(Behaviour, MapEdgeTests) {
    // ex and ey are the expected position. A step is taken whole or not at all: from 3 a step of 4
    // to the left is refused, from 4 it lands on 0. On the right, 304 + 12 + 4 reaches the map's
    // width of 320 exactly and is allowed.
    struct Case { uint16_t x, y; uint8_t dir; uint16_t ex, ey; };
    const Case cases[] = {
        {3, 100, Left, 3, 100},      {1, 100, Left, 1, 100},    {4, 100, Left, 0, 100},
        {100, 3, Up, 100, 3},        {100, 4, Up, 100, 0},
        {304, 100, Right, 308, 100}, {308, 100, Right, 308, 100},   // x + w 316, 320
        {100, 228, Down, 100, 232},  {100, 232, Down, 100, 232},    // y + h 236, 240
    };
    for (const Case& c : cases) {
        // Called by hand so that each case starts from a cleared table and the same seed.
        SetUp();
        entities[0].x = 150;
        entities[0].y = 150;
        uint8_t m = add(Monster, c.x, c.y, c.dir);
        entities[m].frame = 1;
        uint32_t before = rng_state;
        update_behaviour();
        EXPECT_EQ(entities[m].x, c.ex) << c.x << "," << c.y << " dir " << int(c.dir);
        EXPECT_EQ(entities[m].y, c.ey) << c.x << "," << c.y << " dir " << int(c.dir);
        EXPECT_EQ(entities[m].frame, 2);
        Lcg g{before};
        for (int k = 0; k < 3; ++k) g.draw();
        EXPECT_EQ(rng_state, g.state);   // three rolls even when they do not count
    }
}

// A box off the 4-pixel grid (character positions come from the map file
// halved) steps right or down only as far as the map's edge; away from the
// edges every step is 4 pixels. On a 320 x 240 map with 12 x 8 boxes.
TEST_F(Behaviour, StepsEndOnTheRightAndBottomEdges) {
    struct Case { uint16_t x, y; uint8_t dir; uint16_t ex, ey; };
    const Case cases[] = {
        {304, 100, Right, 308, 100}, {305, 100, Right, 308, 100},   // x + w 316, 317
        {306, 100, Right, 308, 100}, {307, 100, Right, 308, 100},   // 318, 319
        {308, 100, Right, 308, 100}, {101, 100, Right, 105, 100},   // 320; far from it
        {100, 228, Down, 100, 232},  {100, 229, Down, 100, 232},    // y + h 236, 237
        {100, 230, Down, 100, 232},  {100, 231, Down, 100, 232},    // 238, 239
        {100, 232, Down, 100, 232},  {100, 101, Down, 100, 105},    // 240; far from it
    };
    // A character steps on a first roll above 60 and keeps its direction on
    // a second roll of 70 or less.
    uint32_t walks = 1;
    for (;; ++walks) {
        Lcg g{walks};
        if (g.roll(100) > 60 && g.roll(100) <= 70) break;
    }
    for (uint8_t kind : {Character, Monster}) {
        for (const Case& c : cases) {
            SetUp();
            entities[0].x = 150;
            entities[0].y = 150;
            uint8_t i = add(kind, c.x, c.y, c.dir);
            entities[i].frame = kind == Monster ? 1 : 0;   // a monster mid-cycle walks on
            rng_state = walks;
            update_behaviour();
            SCOPED_TRACE(::testing::Message() << (kind == Monster ? "monster" : "character") << " at "
                                              << c.x << "," << c.y << " dir " << int(c.dir));
            EXPECT_EQ(entities[i].x, c.ex);
            EXPECT_EQ(entities[i].y, c.ey);
            EXPECT_LE(entities[i].x + entities[i].w, 320);
            EXPECT_LE(entities[i].y + entities[i].h, 240);
            bool moved = c.ex != c.x || c.ey != c.y;
            EXPECT_EQ(entities[i].frame, kind == Monster ? 2 : moved ? 1 : 0);
        }
    }
}

// The second walk animation needs a roll above 90: 90 itself keeps Walk.
// Mid-cycle the first draw is overridden, so the second draw is that roll.
TEST_F(Behaviour, WalkAltNeedsARollAbove90) {
    struct Case { int roll; uint8_t state; };
    const Case cases[] = {{89, Walk}, {90, Walk}, {91, WalkAlt}};
    for (const Case& c : cases) {
        SetUp();
        uint32_t start = 1;
        // Tries seeds from 1 upwards until the second draw gives the wanted roll; the first is
        // thrown away as the overridden one.
        for (;; ++start) {
            Lcg g{start};
            g.draw();
            if (g.roll(100) == c.roll) break;
        }
        uint8_t m = add(Monster, 100, 100, Right);
        entities[m].frame = 1;
        // Has to follow SetUp, which puts the seed back to 1.
        rng_state = start;
        update_behaviour();
        EXPECT_EQ(entities[m].state, c.state) << "roll " << c.roll;
        EXPECT_EQ(entities[m].frame, 2) << "roll " << c.roll;
    }
}

TEST_F(Behaviour, LaterEntitiesSeeEarlierMoves) {
    // Both mid-cycle, heading right, nose to tail.
    uint8_t back = add(Monster, 100, 100, Right);
    // Slots are updated in order, so back tries its step first and finds x = 112 taken. Front then
    // moves to 116, which leaves room for back to reach 104, its right edge touching front again.
    uint8_t front = add(Monster, 112, 100, Right);
    entities[back].frame = entities[front].frame = 1;
    update_behaviour();
    EXPECT_EQ(entities[back].x, 100);    // the front one had not moved yet
    EXPECT_EQ(entities[front].x, 116);
    update_behaviour();
    EXPECT_EQ(entities[back].x, 104);    // now the gap is there
    EXPECT_EQ(entities[front].x, 120);
}

TEST_F(Behaviour, IdleKindsDrawNothing) {
    uint8_t still = add(Character, 100, 100);
    npc_info(entities[still])->flags = 2;
    uint8_t struck = add(Monster, 150, 100, Left);
    entities[struck].state = Struck;
    entities[struck].frame = 0;
    // The seed must come out unchanged after ten updates, so a single stray draw by either entity
    // would show.
    rng_state = 4242;
    for (int k = 0; k < 10; ++k) update_behaviour();
    EXPECT_EQ(rng_state, 4242u);
    EXPECT_EQ(entities[still].x, 100);
    EXPECT_EQ(entities[still].dir, Down);
    EXPECT_EQ(entities[struck].x, 150);
    EXPECT_EQ(entities[struck].state, Struck);
    EXPECT_EQ(entities[0].x, 300);
}

}  // namespace
