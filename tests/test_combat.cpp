/*
 * Checks sword hits, hit recovery, death and experience, the target pointer with its magic attack,
 * and the pixel overlap test beneath the sword hit. The Combat fixture swaps the global sprite
 * tables, font, entity table and generator state for known ones, then puts the tables and font
 * back. Tests put entities straight into the table, call the game's entry points, and read the
 * results from the entities, hit_recovery, rng_state and the floating text list. Expected random
 * values come from a private copy of the generator, stepped in the same order as the game draws.
 * The overlap tests need no fixture and compare two implementations with each other.
 */
#include <allegro.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/i_system.h"
#include "core/main_loop.h"
#include "base/rng.h"
#include "core/startup.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "render/text_box.h"
#include "world/camera.h"
#include "world/sprites.h"
#include "support/overlap_reference.h"

namespace {

// The game's generator, written out again so the expected draws do not come
// from the code under test.
struct Lcg {
    // Unsigned 32-bit arithmetic wraps around, and the sequence depends on that. A test also
    // compares this field with rng_state afterwards, which shows that the game made exactly the
    // expected number of draws.
    uint32_t state;
    int draw() {
        state = state * 214013u + 2531011u;
        // Yields 15 bits, 0..32767, taken from the upper half of the state.
        return (int)((state >> 16) & 32767u);
    }
    // Gives 0..n-1 and costs one draw, so the order of rolls matters as much as their ranges.
    int roll(int n) { return draw() % n; }
};

// A generator state whose next roll of n is `wanted`.
uint32_t state_rolling(int n, int wanted) {
    // Tries states upward from 1 and returns the one before the draw, ready to be stored in
    // rng_state. The loop ends only if wanted lies in 0..n-1.
    for (uint32_t s = 1;; ++s) {
        // Rolls on a copy, so s itself stays unstepped.
        Lcg g{s};
        if (g.roll(n) == wanted) return s;
    }
}

// A sprite of the given size, opaque where `paint` says so.
template <class Paint>
RLE_SPRITE* make_sprite(int w, int h, Paint paint, int depth = 16) {
    BITMAP* b = create_bitmap_ex(depth, w, h);
    // Pixels left in the mask colour become the transparent gaps of the RLE sprite; only painted
    // ones can take part in an overlap. The green value 80 + x stays within 255 for the widths
    // used here, at most 80.
    clear_to_color(b, bitmap_mask_color(b));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (paint(x, y)) putpixel(b, x, y, makecol_depth(depth, 40, 80 + x, 120));
    // The RLE sprite holds its own pixel data, so the bitmap can go at once. The caller owns the
    // result and must call destroy_rle_sprite.
    RLE_SPRITE* s = get_rle_sprite(b);
    destroy_bitmap(b);
    return s;
}

RLE_SPRITE* make_block(int w, int h, int x0, int y0, int x1, int y1) {
    // Half-open on both axes: x1 and y1 are the first column and row outside the block.
    return make_sprite(w, h, [=](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
}

// Copies the linked list into a vector in list order, oldest first, so tests can count the texts
// and index them. The pointers die with the next clear_floating_texts.
std::vector<const FloatingText*> texts() {
    std::vector<const FloatingText*> out;
    for (const FloatingText* t = floating_texts; t; t = t->next) out.push_back(t);
    return out;
}

const FloatingText* last_text() {
    // Walks to the tail, where the newest text sits; null when the list is empty.
    const FloatingText* t = floating_texts;
    while (t && t->next) t = t->next;
    return t;
}

// Hero at (100, 100) facing right in its first attack frame. Its sprite
// (placed at 66, 52) has a body over the box and a blade in the right zone,
// world x 112..146, y 92..100. Monsters use one 60 x 60 sprite with an
// opaque 20 x 14 block at (20, 30): at monster (mx, my) that is world
// mx..mx+20, my-5..my+9.
class Combat : public ::testing::Test {
protected:
    RLE_SPRITE* saved_player[PLAYER_ROWS * DIRECTIONS];
    RLE_SPRITE* saved_monster[MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS];
    BITMAP* saved_font = nullptr;
    RLE_SPRITE* weapon = nullptr;
    RLE_SPRITE* body = nullptr;
    // True between SetUp and TearDown. It lets SetUp be called repeatedly within one test and
    // makes a second TearDown do nothing.
    bool active = false;
    // The zone is relative to the hero sprite's top left corner. It begins at column 46, exactly
    // where the torso ends, so with this zone only the blade can hit.
    static constexpr int ZX0 = 46, ZX1 = 80, ZY0 = 0, ZY1 = 60;   // Right zone

    // Also called again inside a test to start a fresh case.
    void SetUp() override {
        // Must come before the saving below: otherwise a second SetUp would save the fixture's own
        // sprites as the originals, and the first pair of sprites would leak.
        if (active) TearDown();
        active = true;
        std::memcpy(saved_player, player_frames, sizeof saved_player);
        std::memcpy(saved_monster, monster_frames, sizeof saved_monster);
        // With the tables cleared, a frame the fixture does not fill reads as null, which
        // MissingSpritesAreNoHit relies on.
        std::memset(player_frames, 0, sizeof player_frames);
        std::memset(monster_frames, 0, sizeof monster_frames);
        saved_font = big_font_bitmap;
        // Null for the duration of the test, so any font found here in TearDown was made by the
        // test and can be destroyed there.
        big_font_bitmap = nullptr;
        clear_floating_texts();
        reset_entities();
        player_index = 0;
        target_index = 0;
        set_menu(MenuWalking);
        // Puts the view's top left corner at (32, 48), which the pointer layouts below are
        // measured against.
        camera_x = 32;
        camera_y = 48;
        for (uint8_t& r : hit_recovery) r = HIT_RECOVERY_IDLE;
        Entity& h = entities[0];
        h.x = 100;
        h.y = 100;
        h.dir = Right;
        h.state = Attack;
        h.frame = 0;
        weapon = make_sprite(80, 60, [](int x, int y) {
            bool torso = x >= 34 && x < 46 && y >= 10 && y < 52;
            bool blade = x >= 46 && x < 80 && y >= 40 && y < 48;
            return torso || blade;
        });
        // Tables are indexed by row * 4 + direction. Only the first attack frame facing right
        // exists for the hero; other states, frames and directions have no sprite.
        player_frames[Attack * 4 + Right] = weapon;
        body = make_block(60, 60, 20, 30, 40, 44);
        // Fills the first MONSTER_ROWS rows, those of sprite 0, with one shared picture. Since the
        // entries share a pointer, TearDown destroys it once.
        for (int row = 0; row < MONSTER_ROWS; ++row)
            for (int dir = 0; dir < DIRECTIONS; ++dir) monster_frames[row * 4 + dir] = body;
        rng_state = 1;
    }

    void TearDown() override {
        if (!active) return;
        active = false;
        clear_floating_texts();
        reset_entities();
        // Destroys the fixture's two sprites through their own pointers; the tables still refer to
        // them until the copies below put the saved entries back.
        destroy_rle_sprite(weapon);
        destroy_rle_sprite(body);
        std::memcpy(player_frames, saved_player, sizeof saved_player);
        std::memcpy(monster_frames, saved_monster, sizeof saved_monster);
        // Runs before the saved font is put back, so it can only free a font the test itself
        // installed.
        if (big_font_bitmap) destroy_bitmap(big_font_bitmap);
        big_font_bitmap = saved_font;
        set_menu(MenuWalking);
    }

    uint8_t add_monster(uint16_t x, uint16_t y, uint16_t hp = 20, uint16_t defence = 0,
                        uint32_t exp = 0) {
        // Appends at the end of the table. The returned slot holds only until the table is sorted
        // or an entity is removed; after resolve_hits a test may have to look the monster up
        // again.
        uint8_t i = entity_count;
        Entity& e = entities[i];
        e = Entity{};
        e.x = x;
        e.y = y;
        e.w = 12;
        e.h = 8;
        // The sprite is drawn at (x - 20, y - 35). With the block at (20, 30) inside it, a monster
        // at (120, 95) is solid over x 120..140, y 90..104, which crosses the blade.
        e.draw_dx = 20;
        e.draw_dy = 35;
        e.kind = Monster;
        MonsterStats* m = new_monster_stats(0);
        m->hp = m->max_hp = hp;
        m->defence = defence;
        m->exp = exp;
        e.data = m;
        // The next add takes entity_count as its slot, so the counts are brought up to date before
        // returning.
        monster_count++;
        recount_entities();
        return i;
    }

    // Adds a bystander that is not a monster, to check that the pointer and magic pass over it.
    uint8_t add_character(uint16_t x, uint16_t y) {
        uint8_t i = entity_count;
        Entity& e = entities[i];
        e = Entity{};
        e.x = x;
        e.y = y;
        e.w = 12;
        e.h = 8;
        e.kind = Character;
        e.data = new_npc_info(0, "");
        npc_count++;
        recount_entities();
        return i;
    }

    // Finds a monster again after sorting may have moved it; -1 when none is left.
    static int first_monster() {
        for (int i = 0; i < entity_count; ++i)
            if (entities[i].kind == Monster) return i;
        return -1;
    }
    static MonsterStats* stats(int i) { return monster_stats(entities[i]); }
    bool swing() { return weapon_hit_test(ZX0, ZX1, ZY0, ZY1); }
};

TEST_F(Combat, DamageTable) {
    struct Case {
        uint16_t attack, defence, hp;
        int roll;              // multiplier (8 + roll) / 10
        const char* shown;
        uint16_t hp_left;
    };
    // Damage is (attack - defence) * (8 + roll) / 10, not below 0. The text drops the fraction,
    // while the hit points left are rounded down, so a fraction costs a whole point: 7 * 12 / 10 =
    // 8.4 shows "8", yet 20 - 8.4 = 11.6 leaves 11. Hit points stop at 0, even when the damage,
    // 72000 in the last row, exceeds 16 bits.
    const Case cases[] = {
        {10, 10, 20, 4, "0", 20},    // no damage, still frozen
        {10, 12, 20, 4, "0", 20},    // negative base
        {10, 3, 20, 0, "5", 14},     // 5.6 costs 6
        {10, 3, 20, 4, "8", 11},     // 8.4
        {10, 0, 20, 2, "10", 10},
        {10, 0, 10, 2, "10", 0},     // exactly used up
        {10, 3, 3, 0, "5", 0},
        {60000, 0, 65535, 4, "72000", 0},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh table, so neither a struck monster nor an old text carries
        // over.
        SetUp();
        hero_stats()->attack = c.attack;
        uint8_t m = add_monster(120, 95, c.hp, c.defence);
        uint32_t s = state_rolling(5, c.roll);
        Lcg g{s};
        // Skips the draw that picks the multiplier; the recovery time comes from the second draw
        // and lies in 12..21.
        g.draw();
        int recovery = 12 + g.roll(10);
        rng_state = s;
        ASSERT_TRUE(swing());
        // Equal states prove that a hit makes two draws and no more.
        EXPECT_EQ(rng_state, g.state);
        EXPECT_EQ(stats(m)->hp, c.hp_left) << c.attack << " - " << c.defence;
        EXPECT_EQ(entities[m].state, Struck);
        EXPECT_EQ(entities[m].frame, 0);
        EXPECT_EQ(hit_recovery[m], recovery);
        const FloatingText* t = last_text();
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->text, c.shown);
        EXPECT_EQ(t->sheet, nullptr);
        EXPECT_EQ(t->x, 120);
        EXPECT_EQ(t->y, 95);
        EXPECT_EQ(t->frames, 20);
        EXPECT_EQ(t->colour, 0);
    }
}

TEST_F(Combat, StruckMonsterDiesAfterItsCountdown) {
    add_monster(120, 95, 3, 3, 4);
    // Picks the weakest multiplier, 8 / 10, so the blow is shown to kill even at its lowest roll.
    rng_state = state_rolling(5, 0);
    ASSERT_TRUE(swing());
    int m = first_monster();   // sorting may move it above the hero
    ASSERT_EQ(stats(m)->hp, 0);
    int c = hit_recovery[m];
    // Each pass takes one off the countdown and the monster stays in the table, even with no hit
    // points left. Reaching 0 is not yet the end: removal takes one further pass, c + 1 in total.
    for (int pass = 0; pass < c; ++pass) {
        resolve_hits();
        ASSERT_EQ(entity_count, 2) << "pass " << pass;
        // Looked up anew in each pass, since resolve_hits sorts the table.
        m = first_monster();
        ASSERT_EQ(entities[m].state, Struck);
    }
    EXPECT_EQ(hit_recovery[m], 0);
    EXPECT_FALSE(swing());   // a struck monster is not hit again
    resolve_hits();
    EXPECT_EQ(entity_count, 1);
    EXPECT_EQ(monster_count, 0);
    // Experience is granted when the monster is removed, not when the blow lands.
    EXPECT_EQ(hero_stats()->exp, 4);
    const FloatingText* remains = last_text();
    ASSERT_NE(remains, nullptr);
    EXPECT_EQ(remains->sheet, skeleton_bitmap);
    EXPECT_EQ(remains->x, 120);
    // The remains lie 10 below the monster's y of 95, in the same column.
    EXPECT_EQ(remains->y, 105);
    EXPECT_EQ(remains->frames, 10);
    EXPECT_STREQ(remains->text, "");
}

TEST_F(Combat, StruckMonsterWithHitPointsStandsUp) {
    uint8_t m = add_monster(120, 200, 20);   // below the hero: sorting keeps the order
    entities[m].state = Struck;
    // One pass counts 1 down to 0, and the following pass sees 0 and decides: with hit points
    // left, the monster stands up and its countdown goes back to idle.
    hit_recovery[m] = 1;
    resolve_hits();
    EXPECT_EQ(entities[m].state, Struck);
    EXPECT_EQ(hit_recovery[m], 0);
    resolve_hits();
    EXPECT_EQ(entities[m].state, Stand);
    EXPECT_EQ(hit_recovery[m], HIT_RECOVERY_IDLE);
}

TEST_F(Combat, FirstMonsterInTheZoneIsHit) {
    uint8_t a = add_monster(120, 95);
    uint8_t b = add_monster(124, 95);
    // Both blocks cross the blade, x 120..140 and 124..144 against 112..146. One swing strikes one
    // monster, the lower slot; the next passes over it because it is already struck.
    ASSERT_TRUE(swing());
    EXPECT_EQ(entities[a].state, Struck);
    EXPECT_EQ(entities[b].state, Stand);
    EXPECT_EQ(texts().size(), 1u);
    ASSERT_TRUE(swing());   // the next frame reaches the other one
    EXPECT_EQ(entities[b].state, Struck);
    EXPECT_FALSE(swing());
}

TEST_F(Combat, PixelsThatDoNotMeetAreNoHit) {
    // Rectangles meet the zone, the block lies under the blade.
    uint8_t low = add_monster(120, 115);
    // The block overlaps the hero's torso, which lies outside the zone.
    uint8_t left = add_monster(92, 95);
    // A miss must leave the generator alone, otherwise swings that hit nothing would shift later
    // random results.
    uint32_t before = rng_state;
    EXPECT_FALSE(swing());
    EXPECT_EQ(entities[low].state, Stand);
    EXPECT_EQ(entities[left].state, Stand);
    EXPECT_EQ(rng_state, before);
    EXPECT_EQ(floating_texts, nullptr);
    // The torso does reach it with a zone that covers the box.
    EXPECT_TRUE(weapon_hit_test(0, 80, 0, 60));
    // The left monster's block covers x 92..112, the torso 100..112. The normal zone starts at
    // world x 112, so it just excludes the contact that the wider zone finds.
    EXPECT_EQ(entities[left].state, Struck);
}

TEST_F(Combat, MissingSpritesAreNoHit) {
    add_monster(120, 95);
    // No sorting happens in this test, so the only monster stays in slot 1.
    stats(1)->sprite = 3;   // a kind the set does not have
    EXPECT_FALSE(swing());
    stats(1)->sprite = 200;   // past the table
    EXPECT_FALSE(swing());
    // Made valid again, so that the hero's frame is the only thing missing in the last check.
    stats(1)->sprite = 0;
    entities[0].frame = 20;   // no such hero row
    EXPECT_FALSE(swing());
}

// A font whose glyph cells differ, so banners with different texts differ.
BITMAP* striped_font() {
    BITMAP* f = create_bitmap(256, 256);
    clear_to_color(f, makecol(255, 0, 255));
    // Each glyph draws its own code in binary, one column per set bit. Code 65 sits at (16, 64)
    // and has columns 0 and 6. Two different codes differ in at least one column, so a wrong digit
    // in a banner changes the picture.
    for (int cell = 0; cell < 256; ++cell) {
        int cx = (cell % 16) * 16, cy = (cell / 16) * 16;
        for (int bit = 0; bit < 8; ++bit)
            if (cell & (1 << bit)) rectfill(f, cx + bit, cy + 2, cx + bit, cy + 12, makecol(250, 250, 250));
    }
    return f;
}

bool same_picture(BITMAP* a, BITMAP* b) {
    // A missing picture equals nothing, not even another missing one, so a banner without a sheet
    // fails the comparison.
    if (!a || !b || a->w != b->w || a->h != b->h) return false;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
    return true;
}

TEST_F(Combat, ExperienceAndLevels) {
    // monster_exp is what the kill is worth; the other three are the hero's values expected after
    // it.
    struct Kill { uint32_t monster_exp; uint16_t exp, level, next; };
    struct Case {
        uint16_t exp, level, next;
        std::vector<Kill> kills;
    };
    // A kill adds its experience, then raises at most one level if the threshold is reached, and
    // doubles the threshold. In the third case 15 + 30 = 45 passes 20, giving level 3 and
    // threshold 40; a kill worth 0 then finds 45 past 40 and gives level 4 and 80; the third finds
    // 45 below 80 and changes nothing.
    const Case cases[] = {
        {0, 1, 10, {{10, 10, 2, 20}}},
        {0, 1, 10, {{9, 9, 1, 10}, {1, 10, 2, 20}}},
        // Past two thresholds: one level now, the next on the following kill.
        {15, 2, 20, {{30, 45, 3, 40}, {0, 45, 4, 80}, {0, 45, 4, 80}}},
        {0, 1, 10, {{0x10005, 5, 1, 10}}},              // low 16 bits only
        // Sums and thresholds stop at 65535, and so do levels: a threshold
        // that cannot grow gives no more, however much a kill is worth.
        {65530, 13, 40960, {{100, 65535, 14, 65535}, {0, 65535, 14, 65535}, {50, 65535, 14, 65535}}},
        {60000, 13, 40960, {{0, 60000, 14, 65535}, {0, 60000, 14, 65535}}},
        {0, 5, 0, {{0, 0, 5, 0}}},                      // a zero threshold never doubles
        // At the top level a kill past the threshold shows no banner.
        {70, 65535, 80, {{10, 80, 65535, 80}}},
        {70, 65534, 80, {{10, 80, 65535, 160}, {100, 180, 65535, 160}}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Needed both by the banner the game makes and by the ones built below for comparison.
        // TearDown frees it.
        big_font_bitmap = striped_font();
        PlayerStats* p = hero_stats();
        p->exp = c.exp;
        p->level = c.level;
        p->next_level_exp = c.next;
        for (const Kill& k : c.kills) {
            clear_floating_texts();
            // No hit points, Struck and a countdown of 0: the next resolve_hits removes it at
            // once, without a swing. At y 200 it sorts below the hero.
            uint8_t m = add_monster(200, 200, 0, 0, k.monster_exp);
            entities[m].state = Struck;
            hit_recovery[m] = 0;
            uint16_t level_before = p->level;
            resolve_hits();
            ASSERT_EQ(monster_count, 0);
            EXPECT_EQ(p->exp, k.exp);
            EXPECT_EQ(p->level, k.level);
            EXPECT_EQ(p->next_level_exp, k.next);
            std::vector<const FloatingText*> t = texts();
            // The banner is tied to a real change of level, so a kill past the threshold at level
            // 65535 leaves only the remains.
            if (p->level == level_before) {
                EXPECT_EQ(t.size(), 1u);   // the remains only
                continue;
            }
            ASSERT_EQ(t.size(), 2u);
            const FloatingText* banner = t[1];
            EXPECT_TRUE(banner->owns_sheet);
            EXPECT_EQ(banner->x, 42);
            EXPECT_EQ(banner->y, 98);
            EXPECT_EQ(banner->frames, 20);
            EXPECT_STREQ(banner->text, "");
            BITMAP* expected = make_level_banner(("Reached level " + std::to_string(k.level)).c_str());
            // The banner for the following level must look different. Without this check, a font
            // that draws all digits alike would let any level pass.
            BITMAP* other = make_level_banner(("Reached level " + std::to_string(k.level + 1)).c_str());
            EXPECT_TRUE(same_picture(banner->sheet, expected)) << "level " << k.level;
            EXPECT_FALSE(same_picture(banner->sheet, other));
            destroy_bitmap(expected);
            destroy_bitmap(other);
        }
    }
}

// The view is (32, 48)..(352, 288), the hero's box at (100, 100). Each
// monster is tagged with its place in the case (exp = place + 1).
struct PointerLayout {
    const char* name;
    // Positions of the monsters' top left corners; each box is 12 wide and 8 high.
    std::vector<std::pair<uint16_t, uint16_t>> monsters;
    int first;                  // the monster the pointer opens on, -1: none in sight
    std::vector<int> rights;    // then, press by press of Right
    std::vector<int> lefts;     // or of Left from the first
};

// In the first layout the order by x is 3, 1, 2, 0. The pointer opens on 2, the nearest, so Right
// gives 0 and then wraps to 3. In the fourth, x 352 and y 288 are the first column and row outside
// the view, while a box at x 25 reaches to 37 and so counts.
const PointerLayout pointer_layouts[] = {
    {"nearest first, then left to right", {{300, 200}, {60, 60}, {110, 110}, {40, 250}}, 2, {0, 3, 1, 2}, {1, 3, 0}},
    {"one column: top to bottom", {{80, 200}, {80, 60}, {80, 130}}, 2, {0, 1, 2}, {1, 0}},
    {"off screen is left out", {{10, 100}, {200, 100}, {400, 100}, {100, 300}}, 1, {1}, {1}},
    {"a box partly in the view counts", {{352, 100}, {25, 100}, {30, 288}, {340, 281}}, 1, {3, 1}, {3}},
    {"none in sight", {{0, 0}, {400, 100}, {60, 300}}, -1, {}, {}},
};

// Reads the tag from the monster's stats instead of trusting the slot, which sorting can change.
// Only valid for a slot that holds a monster.
int tag_of(int slot) { return (int)static_cast<const MonsterStats*>(entities[slot].data)->exp - 1; }

TEST_F(Combat, PointerOpensOnTheNearestInSightAndStepsLeftToRight) {
    for (const PointerLayout& c : pointer_layouts) {
        for (int key : {KEY_RIGHT, KEY_LEFT}) {
            SetUp();
            // Near the hero and in sight, but not a monster: the pointer must neither open on it
            // nor stop there.
            add_character(120, 120);
            for (size_t k = 0; k < c.monsters.size(); ++k)
                add_monster(c.monsters[k].first, c.monsters[k].second, 20, 0, (uint32_t)k + 1);
            bool opened = open_pointer_on_screen();
            EXPECT_EQ(opened, c.first >= 0) << c.name;
            if (!opened) {
                EXPECT_EQ(menu_state, MenuWalking) << c.name;
                continue;
            }
            EXPECT_EQ(menu_state, MenuTarget) << c.name;
            EXPECT_EQ(tag_of(target_index), c.first) << c.name;
            std::vector<int> seen;
            for (size_t n = 0; n < (key == KEY_RIGHT ? c.rights : c.lefts).size(); ++n) {
                // Each press is released before the next, because a held key counts only once.
                i_force_key(key, true);
                target_pointer_keys();
                i_force_key(key, false);
                target_pointer_keys();
                seen.push_back(tag_of(target_index));
            }
            EXPECT_EQ(seen, key == KEY_RIGHT ? c.rights : c.lefts) << c.name;
        }
    }
}

TEST_F(Combat, PointerOrderOutlivesTheTablesSorting) {
    // The monsters stand at (60, 60), (100, 90), (140, 120) and (180, 150), so the pointer opens
    // on the second, tag 1, nearest to the hero.
    for (int k = 0; k < 4; ++k) add_monster((uint16_t)(60 + 40 * k), (uint16_t)(60 + 30 * k), 20, 0, (uint32_t)k + 1);
    ASSERT_TRUE(open_pointer_on_screen());
    std::vector<int> seen{tag_of(target_index)};
    for (int n = 0; n < 4; ++n) {
        // The monsters change rows, so the table sorts them the other way.
        for (int i = 0; i < entity_count; ++i)
            if (entities[i].kind == Monster) entities[i].y = (uint16_t)(300 - entities[i].y);
        // Reverses the monsters' slots before each press. A pointer that stepped by slot, or kept
        // its old index, would repeat or skip monsters.
        sort_entities();
        i_force_key(KEY_RIGHT, true);
        target_pointer_keys();
        i_force_key(KEY_RIGHT, false);
        target_pointer_keys();
        seen.push_back(tag_of(target_index));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1})) << "each once, in the order it opened with";
}

TEST_F(Combat, PointerClosesWithoutMonsters) {
    add_character(60, 60);
    for (int key : {KEY_RIGHT, KEY_LEFT, KEY_A}) {
        // Set directly, because open_pointer_on_screen refuses to open when no monster is in
        // sight.
        set_menu(MenuTarget);
        i_force_key(key, true);
        target_pointer_keys();
        i_force_key(key, false);
        EXPECT_EQ(menu_state, MenuWalking);
    }
}

TEST_F(Combat, MagicAttack) {
    // The defence of 50 would swallow any normal blow; the damage expected below shows that magic
    // ignores it.
    uint8_t m = add_monster(120, 95, 20, 50);
    entities[m].state = Struck;   // magic also hits a struck monster
    hit_recovery[m] = 3;
    PlayerStats* p = hero_stats();
    set_menu(MenuTarget);
    target_index = m;
    i_force_key(KEY_Z, true);

    // One point short of the cost of 2. The cast is refused without a draw, a text or a change of
    // menu, but the key press counts as used.
    p->mp = 1;
    uint32_t before = rng_state;
    target_pointer_keys();
    EXPECT_EQ(menu_state, MenuTarget);
    EXPECT_EQ(p->mp, 1);
    EXPECT_EQ(rng_state, before);
    EXPECT_EQ(floating_texts, nullptr);

    p->mp = 2;
    // Z is still down from the refused cast, so having enough points now does not trigger another.
    target_pointer_keys();
    EXPECT_EQ(p->mp, 2);   // that press was used
    i_force_key(KEY_Z, false);
    target_pointer_keys();
    i_force_key(KEY_Z, true);
    // Copied just before the cast. Damage is drawn first, 8..12, then recovery, 20..29, which
    // replaces the 3 the monster had left.
    Lcg g{rng_state};
    int damage = 8 + g.roll(5);
    int recovery = 20 + g.roll(10);
    target_pointer_keys();
    i_force_key(KEY_Z, false);
    EXPECT_EQ(p->mp, 0);
    EXPECT_EQ(p->magic_gauge, 0);
    EXPECT_EQ(menu_state, MenuWalking);
    EXPECT_EQ(stats(m)->hp, 20 - damage);
    EXPECT_EQ(entities[m].state, Struck);
    EXPECT_EQ(hit_recovery[m], recovery);
    EXPECT_EQ(rng_state, g.state);
    std::vector<const FloatingText*> t = texts();
    // The effect is added before the number: it sits 30 left of and 10 above the monster, and
    // lasts 12 frames against the number's 20.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->sheet, magic_sheet);
    EXPECT_EQ(t[0]->x, 90);
    EXPECT_EQ(t[0]->y, 85);
    EXPECT_EQ(t[0]->frames, 12);
    EXPECT_STREQ(t[0]->text, "");
    EXPECT_STREQ(t[1]->text, std::to_string(damage).c_str());
    EXPECT_EQ(t[1]->frames, 20);
}

TEST_F(Combat, MagicLeavesNoNegativeHitPoints) {
    // The weakest spell does 8, so 5 hit points are exceeded at any roll. The field is unsigned:
    // without a stop at 0 it would wrap to a huge value.
    uint8_t m = add_monster(120, 95, 5);
    hero_stats()->mp = 10;
    set_menu(MenuTarget);
    target_index = m;
    i_force_key(KEY_Z, true);
    target_pointer_keys();
    i_force_key(KEY_Z, false);
    EXPECT_EQ(stats(m)->hp, 0);
}

TEST_F(Combat, MagicNeverLandsOnAnythingButAMonster) {
    uint8_t c = add_character(60, 60);
    uint8_t m = add_monster(70, 70, 20);
    hero_stats()->mp = 10;
    ASSERT_TRUE(open_pointer_on_screen());
    // Forces the pointer onto the character, a state the keys do not lead to.
    target_index = c;
    i_force_key(KEY_Z, true);
    target_pointer_keys();
    EXPECT_EQ(target_index, m);    // moved, nothing cast
    EXPECT_EQ(hero_stats()->mp, 10);
    EXPECT_EQ(menu_state, MenuTarget);
    // A new press is needed, since the first was spent on moving the pointer. The cast then costs
    // 2, leaving 8 of 10.
    i_force_key(KEY_Z, false);
    i_force_key(KEY_Z, true);
    target_pointer_keys();         // the next press lands
    i_force_key(KEY_Z, false);
    EXPECT_EQ(hero_stats()->mp, 8);
    EXPECT_LT(stats(m)->hp, 20);
}

TEST_F(Combat, RemovalKeepsCountdownAndPointerWithTheirEntities) {
    // Will be removed in the first pass. That frees a slot in the middle of the table, so the
    // entities behind it have to move.
    uint8_t dying = add_monster(50, 50, 0);
    uint8_t middle = add_monster(50, 60, 20);
    uint8_t last = add_monster(50, 70, 20);
    entities[dying].state = Struck;
    hit_recovery[dying] = 0;
    entities[last].state = Struck;
    hit_recovery[last] = 7;
    stats(last)->exp = 1;    // tags
    stats(middle)->exp = 2;
    ASSERT_TRUE(open_pointer_on_screen());
    ASSERT_EQ(target_index, last) << "the nearest";
    resolve_hits();
    ASSERT_EQ(entity_count, 3);
    // The last monster sits in the freed slot, or wherever sorting put it.
    int moved = -1;
    for (int i = 0; i < entity_count; ++i)
        if (entities[i].kind == Monster && stats(i)->exp == 1) moved = i;
    ASSERT_GE(moved, 0);
    // The pointer must follow its monster to the new slot; the old index could now name another
    // entity or lie past the end.
    EXPECT_EQ(target_index, moved);
    EXPECT_EQ(hit_recovery[moved], 7);   // not counted again in the pass it moved
    EXPECT_EQ(entities[moved].state, Struck);
    EXPECT_EQ(menu_state, MenuTarget);
    resolve_hits();
    // Counting goes on in the next pass, and under the new slot: 7 becomes 6.
    EXPECT_EQ(hit_recovery[target_index], 6);
}

TEST_F(Combat, PointerLeavesAMonsterThatDies) {
    uint8_t first = add_monster(50, 50, 0);
    add_character(50, 60);
    uint8_t other = add_monster(50, 70, 20);
    stats(other)->exp = 9;
    entities[first].state = Struck;
    hit_recovery[first] = 0;
    ASSERT_TRUE(open_pointer_on_screen());
    ASSERT_EQ(target_index, other) << "the nearest";
    // The two monsters share a column, so the order is top to bottom, and Left steps from the one
    // at y 70 to the dying one at y 50.
    i_force_key(KEY_LEFT, true);
    target_pointer_keys();
    i_force_key(KEY_LEFT, false);
    ASSERT_EQ(target_index, first);
    resolve_hits();
    EXPECT_EQ(menu_state, MenuTarget);
    // The character stays in the table as a trap: after the removal the pointer must land on the
    // remaining monster, not on whatever entity took the slot.
    ASSERT_EQ(entities[target_index].kind, Monster);
    EXPECT_EQ(stats(target_index)->exp, 9);

    // The last monster dies: the pointer closes.
    entities[target_index].state = Struck;
    stats(target_index)->hp = 0;
    hit_recovery[target_index] = 0;
    resolve_hits();
    EXPECT_EQ(monster_count, 0);
    EXPECT_EQ(menu_state, MenuWalking);
}

TEST_F(Combat, TableIsSortedAtTheEnd) {
    add_monster(50, 90);
    add_monster(50, 20);
    // Puts the hero between the two monsters. Nothing is struck, so this shows that resolve_hits
    // sorts even when it has no hit to settle.
    entities[0].y = 40;
    resolve_hits();
    for (int i = 0; i + 1 < entity_count; ++i)
        EXPECT_LE(entities[i].y + entities[i].h, entities[i + 1].y + entities[i + 1].h);
    // Sorting moves the hero away from slot 0, so player_index has to follow.
    EXPECT_EQ(entities[player_index].kind, Hero);
}

// ---------------------------------------------------------------------------
// The two pixel tests give the same answer.

struct OverlapCase {
    RLE_SPRITE* a;
    RLE_SPRITE* b;
    int ax, ay, bx, by, x0, x1, y0, y1;
};

RLE_SPRITE* random_sprite(std::mt19937& rng, int depth) {
    int w = 1 + rng() % 70, h = 1 + rng() % 50;
    int style = rng() % 4;
    // Only the speckle style uses it. At 0 the sprite comes out fully transparent, which is a case
    // worth having.
    int density = rng() % 100;
    int cx = rng() % w, cy = rng() % h, r = 1 + rng() % 30;
    // The picture is decided here in full before make_sprite runs, so the random draws do not
    // depend on the order in which it asks for pixels.
    std::vector<uint8_t> mask(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool on;
            switch (style) {
            case 0: on = (int)(rng() % 100) < density; break;                          // speckle
            case 1: on = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; break;      // disc
            case 2: on = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r &&
                         (x - cx) * (x - cx) + (y - cy) * (y - cy) >= r * r / 4; break; // ring
            default: on = ((x / 3 + y / 2) % 3) == 0; break;                            // stripes
            }
            mask[y * w + x] = on;
        }
    return make_sprite(w, h, [&](int x, int y) { return mask[y * w + x] != 0; }, depth);
}

TEST(SpriteOverlap, BothMethodsAgree) {
    // The standard fixes the sequence of mt19937 for a given seed, so each run tests the same
    // pairs and a failure can be repeated.
    std::mt19937 rng(20240601);
    int hits = 0, pixel_misses = 0, rect_misses = 0;
    for (int depth : {16, 15, 32, 24, 8}) {
        // 5 depths, 100 pairs and 40 trials make 20000 comparisons.
        for (int pair = 0; pair < 100; ++pair) {
            RLE_SPRITE* a = random_sprite(rng, depth);
            RLE_SPRITE* b = random_sprite(rng, depth);
            for (int trial = 0; trial < 40; ++trial) {
                // b anywhere from just clear of a on one side to the other;
                // zones from a few pixels outside a to past its far edge.
                int ax = (int)(rng() % 200) - 100, ay = (int)(rng() % 200) - 100;
                // Runs from two clear pixels left of a to one clear pixel right of it, so both
                // sides of the touching edge are covered.
                int bx = ax - b->w - 2 + (int)(rng() % (a->w + b->w + 4));
                int by = ay - b->h - 2 + (int)(rng() % (a->h + b->h + 4));
                int x0 = (int)(rng() % (a->w + 8)) - 6, y0 = (int)(rng() % (a->h + 8)) - 6;
                // Up to two below x0 and y0, so some zones are reversed. There the two methods
                // only have to agree.
                int x1 = x0 + (int)(rng() % (a->w + 10)) - 2, y1 = y0 + (int)(rng() % (a->h + 10)) - 2;
                if (trial % 10 == 0) x1 = x0;   // zero-width zone
                if (trial % 10 == 1) y1 = y0;
                bool slow = sprite_overlap_by_pictures(a, ax, ay, b, bx, by, x0, x1, y0, y1);
                bool fast = sprite_overlap(a, ax, ay, b, bx, by, x0, x1, y0, y1);
                ASSERT_EQ(slow, fast) << "depth " << depth << " a " << a->w << "x" << a->h << " at "
                                      << ax << "," << ay << " b " << b->w << "x" << b->h << " at "
                                      << bx << "," << by << " zone " << x0 << ".." << x1 << ", "
                                      << y0 << ".." << y1;
                if (trial % 10 < 2) {
                    EXPECT_FALSE(fast);
                }
                // Compares b with the zone, not with a's own outline. It only sorts the misses
                // into those where pixels had to be looked at and those settled by rectangles.
                bool rects_meet = std::max(ax + x0, bx) < std::min(ax + x1, bx + b->w) &&
                                  std::max(ay + y0, by) < std::min(ay + y1, by + b->h);
                if (fast) hits++;
                else if (rects_meet) pixel_misses++;
                else rect_misses++;
            }
            destroy_rle_sprite(a);
            destroy_rle_sprite(b);
        }
    }
    // The random cases reach both answers and more than empty rectangles.
    EXPECT_GT(hits, 1500);
    // Guards the test itself: agreement would mean little if nearly all cases were decided by
    // rectangles alone.
    EXPECT_GT(pixel_misses, 2000);
    EXPECT_GT(rect_misses, 1000);
}

TEST(SpriteOverlap, HandPickedCases) {
    // A 10 x 10 ring with a 4 x 4 hole at (3, 3) against a 2 x 2 dot.
    RLE_SPRITE* ring = make_sprite(10, 10, [](int x, int y) {
        return !(x >= 3 && x < 7 && y >= 3 && y < 7);
    });
    RLE_SPRITE* dot = make_block(2, 2, 0, 0, 2, 2);
    struct Case { int bx, by, x0, x1, y0, y1; bool hit; };
    // The dot at (2, 4) covers columns 2 and 3: column 2 is ring, column 3 is hole. With the zone
    // starting at 3 only the hole is left, so the hit disappears. At (9, 9) only the dot's first
    // pixel lies on the ring, and a zone ending at 9 leaves that column out.
    const Case cases[] = {
        {4, 4, 0, 10, 0, 10, false},   // dot inside the hole
        {2, 4, 0, 10, 0, 10, true},    // one column on the ring
        {2, 4, 3, 10, 0, 10, false},   // ...which the zone leaves out
        {9, 9, 0, 10, 0, 10, true},    // corner pixel
        {10, 9, 0, 10, 0, 10, false},  // just outside
        {9, 9, 0, 9, 0, 10, false},    // zone ends before it
        {9, 9, 0, 30, 0, 30, true},    // zone past the sprite
        {-1, -1, -5, 10, -5, 10, true},
        {-2, -2, -5, 10, -5, 10, false},   // only the zone reaches the dot
        {0, 0, 5, 5, 0, 10, false},    // zero width
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sprite_overlap_by_pictures(ring, 0, 0, dot, c.bx, c.by, c.x0, c.x1, c.y0, c.y1), c.hit)
            << c.bx << "," << c.by;
        EXPECT_EQ(sprite_overlap(ring, 0, 0, dot, c.bx, c.by, c.x0, c.x1, c.y0, c.y1), c.hit)
            << c.bx << "," << c.by;
    }
    // A missing sprite means no overlap. One method is checked with the first sprite null, the
    // other with the second.
    EXPECT_FALSE(sprite_overlap(nullptr, 0, 0, dot, 0, 0, 0, 10, 0, 10));
    EXPECT_FALSE(sprite_overlap_by_pictures(ring, 0, 0, nullptr, 0, 0, 0, 10, 0, 10));
    destroy_rle_sprite(ring);
    destroy_rle_sprite(dot);
}

}  // namespace
