/*
 * Checks the entity table and the list of floating texts, both kept in globals. Living entities
 * fill the slots from 0 without gaps, and hit_recovery runs beside them by slot number, while
 * player_index and target_index point into them. Removing or sorting moves entries, so the tests
 * tag each monster and then check that its stats, its countdown and the indexes moved along with
 * it.
 */
#include <allegro.h>

#include <gtest/gtest.h>

#include "entities/entity.h"
#include "entities/floating.h"

namespace {

// Fills slots 1.. with monsters at the given box bottoms (y with h 8).
void add_monster(uint16_t y) {
    // entity_count is the first free slot and stays so until the recount at the end, which is why
    // the countdown below can still use it as the index.
    Entity& e = entities[entity_count];
    e = Entity{};
    e.x = 10;
    e.y = y;
    e.w = 12;
    e.h = 8;
    e.kind = Monster;
    e.data = new_monster_stats(0);
    monster_stats(e)->hp = y;   // tag to follow the record
    // The countdown is one byte, so y must stay below 256 for the tag to survive.
    hit_recovery[entity_count] = (uint8_t)y;
    monster_count++;
    recount_entities();
}

class EntityTable : public ::testing::Test {
protected:
    void SetUp() override {
        reset_entities();
        player_index = 0;
        target_index = 0;
        // Each slot starts idle, so a countdown left by an earlier test cannot pass for one that
        // was moved.
        for (uint8_t& r : hit_recovery) r = HIT_RECOVERY_IDLE;
    }
};

TEST_F(EntityTable, ResetCreatesTheHero) {
    EXPECT_EQ(entity_count, 1);
    const Entity& h = entities[0];
    EXPECT_EQ(h.kind, Hero);
    EXPECT_EQ(h.x, 192);
    EXPECT_EQ(h.y, 192);
    EXPECT_EQ(h.w, 12);
    EXPECT_EQ(h.h, 4);
    EXPECT_EQ(h.draw_dx, 34);
    EXPECT_EQ(h.draw_dy, 48);
    const PlayerStats* s = player_stats(h);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->hp, 999);
    EXPECT_EQ(s->max_mp, 999);
    EXPECT_EQ(s->attack, 10);
    EXPECT_EQ(s->weapon_gauge, 4);
    EXPECT_EQ(s->magic_gauge, 4);
    EXPECT_EQ(s->level, 1);
    EXPECT_EQ(s->next_level_exp, 10);
    EXPECT_EQ(s->gold, 10);
    EXPECT_EQ(s->item_counts[0], 0);
    for (int i = 1; i < ENTITY_CAPACITY; ++i) {
        EXPECT_EQ(entities[i].kind, Free);
        EXPECT_EQ(entities[i].data, nullptr);
    }
}

TEST_F(EntityTable, WandersOnBitZeroOnly) {
    NpcInfo n{};
    // 3 has other bits set besides bit 0, and 254 has all bits but bit 0.
    for (int f : {1, 3, 255}) { n.flags = (uint8_t)f; EXPECT_TRUE(npc_wanders(&n)) << f; }
    for (int f : {0, 2, 254}) { n.flags = (uint8_t)f; EXPECT_FALSE(npc_wanders(&n)) << f; }
}

TEST_F(EntityTable, RemovingTheLastSlotCopiesNothing) {
    add_monster(20);
    add_monster(40);
    remove_entity(2);
    EXPECT_EQ(entity_count, 2);
    EXPECT_EQ(monster_count, 1);
    EXPECT_EQ(monster_stats(entities[1])->hp, 20);
    EXPECT_EQ(entities[2].data, nullptr);
}

TEST_F(EntityTable, RemovalMovesTheLastEntryWithItsCountdownAndIndexes) {
    add_monster(20);
    add_monster(40);
    add_monster(60);
    // Put the hero last, the pointer on the monster tagged 40.
    std::swap(entities[0], entities[3]);
    // The slots now hold 60, 20, 40, hero. The swap moved only the entities, so the indexes and
    // the hero's countdown are set by hand.
    player_index = 3;
    target_index = 2;
    hit_recovery[3] = 7;
    remove_entity(1);   // the last slot (the hero) moves into slot 1
    EXPECT_EQ(player_index, 1);
    EXPECT_EQ(entities[1].kind, Hero);
    EXPECT_EQ(hit_recovery[1], 7);
    // The monster tagged 40 was not moved, so its index must stay as it was.
    EXPECT_EQ(target_index, 2);
    EXPECT_EQ(monster_stats(entities[2])->hp, 40);
    EXPECT_EQ(entity_count, 3);
}

TEST_F(EntityTable, SortIsStableByDepthAndIndexesFollow) {
    // Hero depth 192 + 4 - 1 = 195.
    add_monster(200);   // depth 207
    add_monster(100);   // depth 107
    add_monster(188);   // depth 195, equal to the hero: stays behind it
    // Points at the monster with depth 207, which sorts to the end: the index must go from 1 to 3,
    // and the hero's from 0 to 1.
    target_index = 1;
    sort_entities();
    EXPECT_EQ(monster_stats(entities[0])->hp, 100);
    EXPECT_EQ(entities[1].kind, Hero);
    EXPECT_EQ(monster_stats(entities[2])->hp, 188);
    EXPECT_EQ(monster_stats(entities[3])->hp, 200);
    EXPECT_EQ(hit_recovery[0], 100);
    EXPECT_EQ(hit_recovery[3], 200);
    EXPECT_EQ(player_index, 1);
    EXPECT_EQ(target_index, 3);
}

TEST(FloatingTexts, ListKeepsOrderAndOwnsOnlyBanners) {
    clear_floating_texts();
    add_floating_text(nullptr, 1, 2, 20, "12345678", 0);
    add_floating_text(nullptr, 3, 4, 10, "7", 1);
    FloatingText* banner = add_floating_text(create_bitmap(8, 8), 5, 6, 20, "", 0);
    // The list now owns the bitmap, so the test must not destroy it. The other two texts have no
    // sheet and leave the flag alone.
    banner->owns_sheet = true;
    ASSERT_NE(floating_texts, nullptr);
    EXPECT_EQ(floating_texts->x, 1);
    // A text keeps its first five characters.
    EXPECT_STREQ(floating_texts->text, "12345");
    EXPECT_EQ(floating_texts->next->x, 3);
    EXPECT_EQ(floating_texts->next->next, banner);
    // Takes the oldest text, the head of the list.
    pop_floating_text();
    EXPECT_EQ(floating_texts->x, 3);
    clear_floating_texts();   // frees the banner bitmap with its node
    EXPECT_EQ(floating_texts, nullptr);
}

}  // namespace
