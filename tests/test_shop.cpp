// Items, the inventory menu, store files and buying in a shop.
#include <allegro.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/i_system.h"
#include "core/main_loop.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/shop.h"
#include "support/fixture.h"

namespace {

// Drives the menus by forcing key states and calling the game's handlers directly, with no real
// input or waiting. A test fills the hero's slots and gold or loads a store, picks a menu, holds
// keys, calls inventory_keys() or shop_keys(), and compares the globals menu_state and
// menu_cursor, the store arrays and the hero's stats with what it wants. Those globals outlive a
// test, so the fixture resets them before and after. Several tests also read the virtual clock to
// see how long the handlers paused. The last test needs no fixture and compares the guide's item
// table with ITEM_RULES.
const int menu_keys[] = {KEY_S, KEY_A, KEY_Z, KEY_LEFT, KEY_RIGHT};

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        i_reset_virtual();
        reset_world();
        menu_cursor = 0;
        // Parsing no bytes leaves the store empty. EmptyShopOnlyCloses relies on this, as it loads
        // no store of its own.
        parse_store(nullptr, 0);
    }
    void TearDown() override {
        // Forced keys are global state, so they are let go here or the next test would start with
        // them down.
        hold({});
        reset_world();
        i_reset_virtual();
    }
    // Makes `keys` the only menu keys held, by releasing the whole of menu_keys first. A test that
    // needs a further key must add it to menu_keys too, or that key would stay down through later
    // calls.
    void hold(std::initializer_list<int> keys) {
        for (int k : menu_keys) i_force_key(k, false);
        for (int k : keys) i_force_key(k, true);
    }
    // Lets every key go and presses `keys` anew.
    void press(std::initializer_list<int> keys) {
        hold({});
        hold(keys);
    }
    PlayerStats& stats() { return *hero_stats(); }
    // Fills slots 0.. with (id, count) pairs; the rest stay empty.
    void carry(std::initializer_list<std::pair<int, int>> slots) {
        // Writes only the listed slots and clears none, so it counts on empty slots beforehand.
        // The list must not be longer than INVENTORY_SLOTS, and ids and counts must fit in 8 bits.
        int n = 0;
        for (auto [id, count] : slots) {
            stats().item_ids[n] = (uint8_t)id;
            stats().item_counts[n] = (uint8_t)count;
            ++n;
        }
    }
    // Returns the filled slots in slot order. The count alone decides whether a slot is filled,
    // since 0 is a real item id. Slot numbers are not in the result, so each empty slot is also
    // checked for id 0, which catches a handler that clears the count but leaves the id behind.
    std::vector<std::pair<int, int>> carried() {
        std::vector<std::pair<int, int>> out;
        for (int n = 0; n < INVENTORY_SLOTS; ++n) {
            if (stats().item_counts[n]) out.push_back({stats().item_ids[n], stats().item_counts[n]});
            else EXPECT_EQ(stats().item_ids[n], 0) << "empty slot " << n;
        }
        return out;
    }
    // Goes through a real file, so tests that use it cover the reading code as well. The file is
    // written under Store/ but loaded by its bare name, because load_store() looks in that folder
    // itself.
    void store(std::vector<std::pair<int32_t, int32_t>> entries) {
        write_store_file("Store/Test.sto", entries);
        load_store("Test.sto");
    }
    // As a member it exists before SetUp() runs and is destroyed only after TearDown().
    TempDir dir;
};

using Slots = std::vector<std::pair<int, int>>;

// ---------------------------------------------------------------------------
// Items

struct ItemCase {
    int item;
    int hp, mp;          // before, of 999 each
    int want_hp, want_mp;
    const char* text;    // floating number, null for none
    // The cases expect 1 for hit points and 2 for magic points. It is not compared when text is
    // null.
    int colour;
};

class UseItem : public Menus, public ::testing::WithParamInterface<ItemCase> {};

// Calls use_item() without any menu. The number shown is the item's full amount even when the
// maximum cuts the gain short: 980 hit points plus 50 stop at 999, a gain of 19, yet the text
// reads "50".
TEST_P(UseItem, RestoresAndShowsTheNominalAmount) {
    const ItemCase& ic = GetParam();
    stats().hp = (uint16_t)ic.hp;
    stats().mp = (uint16_t)ic.mp;
    use_item(&stats(), 40, 60, (uint8_t)ic.item);
    EXPECT_EQ(stats().hp, ic.want_hp);
    EXPECT_EQ(stats().mp, ic.want_mp);
    // An item without effect must make no floating text, so there is nothing further to compare.
    if (!ic.text) {
        EXPECT_EQ(floating_texts, nullptr);
        return;
    }
    // Has to be an ASSERT, as the next line dereferences the pointer.
    ASSERT_NE(floating_texts, nullptr);
    const FloatingText& f = *floating_texts;
    // No second entry in the list means that one use makes exactly one text.
    EXPECT_EQ(f.next, nullptr);
    EXPECT_STREQ(f.text, ic.text);
    EXPECT_EQ(f.colour, ic.colour);
    EXPECT_EQ(f.frames, 20);
    EXPECT_EQ(f.sheet, nullptr);
    EXPECT_EQ(f.x, 40);
    EXPECT_EQ(f.y, 60);
}

// Each restoring item appears once below the maximum and once running into it. Ids 3 and 255 stand
// for items that change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, UseItem,
    ::testing::Values(ItemCase{0, 980, 10, 999, 10, "50", 1},
                      ItemCase{0, 100, 10, 150, 10, "50", 1},
                      ItemCase{1, 500, 10, 600, 10, "100", 1},
                      ItemCase{1, 950, 10, 999, 10, "100", 1},
                      ItemCase{2, 10, 900, 10, 950, "50", 2},
                      ItemCase{2, 10, 990, 10, 999, "50", 2},
                      ItemCase{3, 10, 10, 10, 10, nullptr, 0},
                      ItemCase{255, 10, 10, 10, 10, nullptr, 0}),
    [](const auto& info) {
        // Test names must be unique within the suite. The item id alone repeats, so the starting
        // values are added, as in "item0_hp980_mp10".
        return "item" + std::to_string(info.param.item) + "_hp" + std::to_string(info.param.hp) +
               "_mp" + std::to_string(info.param.mp);
    });

// ---------------------------------------------------------------------------
// The inventory

struct UseCase {
    // Becomes the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    Slots before;
    int cursor;
    Slots after;
    // The menu_state wanted afterwards: 2 where the inventory stays open, 0 where the last item
    // was used up and it closes.
    int menu_after;
};

class InventoryUse : public Menus, public ::testing::WithParamInterface<UseCase> {};

// When a stack runs out, the last filled slot moves into the gap instead of the rest shifting
// down. Using slot 0 of items 5, 6, 7 therefore gives 7, 6.
TEST_P(InventoryUse, ZUsesTheSelectedItemAndClosesUp) {
    const UseCase& uc = GetParam();
    // carry() takes only a braced list, so slots held in a vector are copied here by hand.
    for (size_t n = 0; n < uc.before.size(); ++n) {
        stats().item_ids[n] = (uint8_t)uc.before[n].first;
        stats().item_counts[n] = (uint8_t)uc.before[n].second;
    }
    set_menu(MenuInventory);
    menu_cursor = (uint8_t)uc.cursor;
    hold({KEY_Z});
    inventory_keys();
    EXPECT_EQ(carried(), uc.after);
    EXPECT_EQ(menu_state, uc.menu_after);
    // The list gets shorter only when a stack reaches zero, and then the cursor must return to
    // slot 0. Counting {6, 2} down to {6, 1} keeps the length, so the cursor stays at 1.
    int emptied = uc.after.size() < uc.before.size();
    EXPECT_EQ(menu_cursor, emptied ? 0 : uc.cursor);
    // Using an item adds a pause of 50 to the pause of 100 that an inventory_keys() call takes in
    // the other tests too.
    EXPECT_EQ(i_virtual_time(), pause_to_timer(50) + pause_to_timer(100));
}

// P, Q, R are items 5, 6, 7 (no effect).
INSTANTIATE_TEST_SUITE_P(
    Cases, InventoryUse,
    ::testing::Values(
        UseCase{"first_of_three_moves_last_in", {{5, 1}, {6, 2}, {7, 1}}, 0, {{7, 1}, {6, 2}}, 2},
        UseCase{"last_filled_slot_just_empties", {{5, 1}, {6, 2}, {7, 1}}, 2, {{5, 1}, {6, 2}}, 2},
        UseCase{"one_of_several_counts_down", {{5, 1}, {6, 2}, {7, 1}}, 1, {{5, 1}, {6, 1}, {7, 1}}, 2},
        UseCase{"last_item_of_all_closes", {{0, 1}}, 0, {}, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// With three items the cursor goes 1, 2 and then back to 0, because slot 3 is empty. The second
// half fills all the slots, so that only the end of the array can cause the wrap from 19 to 0.
TEST_F(Menus, RightStepsAndWrapsAtAnEmptySlotOrTwenty) {
    carry({{5, 1}, {6, 1}, {7, 1}});
    set_menu(MenuInventory);
    std::vector<int> cursors;
    for (int i = 0; i < 4; ++i) {
        press({KEY_RIGHT});
        inventory_keys();
        cursors.push_back(menu_cursor);
    }
    EXPECT_EQ(cursors, (std::vector<int>{1, 2, 0, 1}));
    for (int n = 0; n < INVENTORY_SLOTS; ++n) {
        stats().item_ids[n] = (uint8_t)(10 + n);
        stats().item_counts[n] = 1;
    }
    menu_cursor = 19;
    press({KEY_RIGHT});
    inventory_keys();
    EXPECT_EQ(menu_cursor, 0);
    EXPECT_EQ(menu_state, MenuInventory);
    // Four steps in the first half and one in the second, each with one pause.
    EXPECT_EQ(i_virtual_time(), 5 * pause_to_timer(100));
}

TEST_F(Menus, InventoryClosesWithSAndIgnoresA) {
    carry({{5, 1}});
    set_menu(MenuInventory);
    hold({KEY_A});
    inventory_keys();
    EXPECT_EQ(menu_state, MenuInventory);
    hold({});
    inventory_keys();
    EXPECT_EQ(menu_state, MenuInventory);
    // Both keys are down in the same call, so the outcome shows which one is looked at first.
    hold({KEY_S, KEY_Z});
    inventory_keys();
    EXPECT_EQ(menu_state, MenuWalking);
    EXPECT_EQ(carried(), (Slots{{5, 1}}));   // S wins over Z
    // The pause is the same for an ignored key, for no key and for closing.
    EXPECT_EQ(i_virtual_time(), 3 * pause_to_timer(100));
}

TEST_F(Menus, OpeningTheInventoryPutsTheCursorOnTheFirstSlot) {
    carry({{5, 1}, {6, 3}, {7, 1}});
    menu_cursor = 7;   // left over from a shop
    hold({KEY_S});
    hero_control();
    ASSERT_EQ(menu_state, MenuInventory);
    EXPECT_EQ(menu_cursor, 0);   // the slot shown is the slot used
    // hold() also lets S go here. If S stayed down, the inventory would close instead of moving
    // the cursor.
    hold({KEY_RIGHT});
    inventory_keys();
    EXPECT_EQ(menu_cursor, 1);
    press({KEY_RIGHT});
    inventory_keys();
    EXPECT_EQ(menu_cursor, 2);
    hold({KEY_Z});
    // Puts the cursor back on item 5. Using up that single item brings {7, 1} from the last filled
    // slot into slot 0.
    menu_cursor = 0;
    inventory_keys();
    EXPECT_EQ(carried(), (Slots{{7, 1}, {6, 3}}));
}

TEST_F(Menus, ACursorOnNoItemNeverUsesOneOrReadsPastTheSlots) {
    carry({{5, 1}, {6, 3}});
    set_menu(MenuInventory);
    for (int cursor : {7, 19}) {   // empty slots: Z uses nothing and closes
        menu_cursor = (uint8_t)cursor;
        set_menu(MenuInventory);
        hold({KEY_Z});
        inventory_keys();
        EXPECT_EQ(carried(), (Slots{{5, 1}, {6, 3}})) << cursor;
        EXPECT_EQ(menu_state, MenuWalking) << cursor;
    }
    // Right from an empty slot follows its own rule: the next one is empty too.
    set_menu(MenuInventory);
    menu_cursor = 7;
    hold({KEY_RIGHT});
    inventory_keys();
    EXPECT_EQ(menu_cursor, 0);
    // Cursors beyond the array, from the first invalid index up to the largest 8-bit value, must
    // act as slot 0. Item 5 is then used up and {6, 3} moves into its place.
    for (int cursor : {INVENTORY_SLOTS, 255}) {
        menu_cursor = (uint8_t)cursor;
        hold({KEY_Z});
        set_menu(MenuInventory);
        inventory_keys();
        EXPECT_EQ(carried(), (Slots{{6, 3}})) << cursor;   // slot 0 used
        // Restores both slots for the next pass, since the use above changed slot 0 and emptied
        // slot 1.
        carry({{5, 1}, {6, 3}});
    }
}

// ---------------------------------------------------------------------------
// Store files

TEST_F(Menus, StoreFileEntriesAreRead) {
    store({{0, 5}, {1, 12}, {2, 8}});
    EXPECT_EQ(store_count, 3);
    EXPECT_EQ(store_items[1], 1);
    EXPECT_EQ(store_prices[1], 12);
    EXPECT_EQ(store_items[2], 2);
    EXPECT_EQ(store_prices[2], 8);
    // Entries past the count read as zero.
    EXPECT_EQ(store_prices[3], 0);
}

// Of the 20 entries the first 15 are kept, so the last index is 14, holding id 100 + 14 and price
// 1000 + 14.
TEST_F(Menus, StoreCountIsClampedTo15) {
    std::vector<std::pair<int32_t, int32_t>> entries;
    for (int i = 0; i < 20; ++i) entries.push_back({100 + i, 1000 + i});
    store(entries);
    EXPECT_EQ(store_count, STORE_CAPACITY);
    EXPECT_EQ(store_items[14], 114);
    EXPECT_EQ(store_prices[14], 1014);
}

TEST_F(Menus, ShortStoreFileKeepsItsWholeEntries) {
    // The first byte is the count, followed by pairs of 32-bit little-endian numbers, id and then
    // price. The count promises three entries but only two are complete, so store_count must come
    // out as 2.
    std::vector<uint8_t> bytes = {3, 7, 0, 0, 0, 9, 0, 0, 0,   // (7, 9)
                                  0x00, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // (256, -1)
                                  2, 0, 0, 0};                 // half an entry
    write_file("Store/Short.sto", bytes);
    // Loads another store first, so the short file has to replace its contents.
    store({{1, 1}});
    load_store("Short.sto");
    EXPECT_EQ(store_count, 2);
    EXPECT_EQ(store_items[0], 7);
    EXPECT_EQ(store_prices[0], 9);
    EXPECT_EQ(store_items[1], 256);
    EXPECT_EQ(store_prices[1], -1);
    EXPECT_EQ(store_items[2], 0);
}

TEST_F(Menus, MissingOrUnsafeStoreOpensEmpty) {
    write_file("Store/sub/Inner.sto", {1, 4, 0, 0, 0, 9, 0, 0, 0});
    // The second name leads to the file that store() has just written, so it must be refused for
    // its form and not because nothing is there. The last one names a folder that does exist
    // inside Store/.
    for (const char* name : {"Nothing.sto", "../Store/Test.sto", "", ".", "sub"}) {
        // Fills the store again on each pass, so that the zeros below come from this load and not
        // from the one before.
        store({{1, 1}});
        load_store(name);
        EXPECT_EQ(store_count, 0) << name;
        EXPECT_EQ(store_items[0], 0) << name;
        EXPECT_EQ(store_prices[0], 0) << name;
    }
    write_file("Store/Empty.sto", {});
    load_store("Empty.sto");
    EXPECT_EQ(store_count, 0);
}

// ---------------------------------------------------------------------------
// Shopping

TEST_F(Menus, ArrowsWrapAroundTheList) {
    // With three entries, Left from 0 lands on 2 and Right from 2 lands on 0.
    store({{0, 5}, {1, 12}, {2, 8}});
    set_menu(MenuShop);
    hold({KEY_LEFT});
    shop_keys();
    EXPECT_EQ(menu_cursor, 2);
    hold({KEY_RIGHT});
    shop_keys();
    EXPECT_EQ(menu_cursor, 0);
    press({KEY_RIGHT});
    shop_keys();
    EXPECT_EQ(menu_cursor, 1);
    EXPECT_EQ(i_virtual_time(), 3 * pause_to_timer(75));
}

TEST_F(Menus, ShopClosesWithAAndIgnoresS) {
    store({{0, 5}});
    set_menu(MenuShop);
    hold({KEY_S});
    shop_keys();
    EXPECT_EQ(menu_state, MenuShop);
    hold({KEY_A, KEY_Z});
    // Enough for the entry at price 5, so unchanged gold proves that Z was not acted on.
    stats().gold = 100;
    shop_keys();
    EXPECT_EQ(menu_state, MenuWalking);
    EXPECT_EQ(stats().gold, 100);   // A wins over Z
}

// With no entries there is no index to wrap to and nothing to buy, so the cursor must stay at 0.
// The gold rules out a lack of money as the reason.
TEST_F(Menus, EmptyShopOnlyCloses) {
    set_menu(MenuShop);
    stats().gold = 100;
    for (int k : {KEY_LEFT, KEY_RIGHT, KEY_Z}) {
        hold({k});
        shop_keys();
        EXPECT_EQ(menu_cursor, 0);
        EXPECT_EQ(menu_state, MenuShop);
    }
    EXPECT_EQ(carried(), Slots{});
    EXPECT_EQ(stats().gold, 100);
    hold({KEY_A});
    shop_keys();
    EXPECT_EQ(menu_state, MenuWalking);
}

struct BuyCase {
    const char* what;
    Slots before;
    // Full 32-bit values as in a store file, so cases can use ids above 255 and prices that are
    // negative or larger than 16-bit gold can reach.
    int32_t id, price;
    int gold;
    Slots after;
    int gold_after;
};

class Buying : public Menus, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(Buying, ZBuysTheSelectedEntry) {
    const BuyCase& bc = GetParam();
    for (size_t n = 0; n < bc.before.size(); ++n) {
        stats().item_ids[n] = (uint8_t)bc.before[n].first;
        stats().item_counts[n] = (uint8_t)bc.before[n].second;
    }
    stats().gold = (uint16_t)bc.gold;
    // The entry to buy comes second. A handler that ignored the cursor would hand over item 99 for
    // 1 gold and fail the comparison.
    store({{99, 1}, {bc.id, bc.price}});
    set_menu(MenuShop);
    menu_cursor = 1;
    hold({KEY_Z});
    shop_keys();
    EXPECT_EQ(carried(), bc.after);
    EXPECT_EQ(stats().gold, bc.gold_after);
    EXPECT_EQ(menu_state, MenuShop);
    // The pause is the same whether or not the purchase goes through.
    EXPECT_EQ(i_virtual_time(), pause_to_timer(75));
}

Slots twenty_kinds() {
    Slots s;
    for (int n = 0; n < INVENTORY_SLOTS; ++n) s.push_back({10 + n, 1});
    return s;
}

// Slot n holds id 10 + n, so slot 5 is item 15, the one bought in "twenty_kinds_more_of_one".
Slots twenty_kinds_with(int slot, int count) {
    Slots s = twenty_kinds();
    s[(size_t)slot].second = count;
    return s;
}

// A refused purchase must leave both slots and gold alone. The price 70000 would become 4464 if
// cut to 16 bits and then look affordable. A count of 255 is the most a slot can hold, so one more
// is refused. Id 256 + 10 has the low byte 10, the same as slot 0, but still must not add to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Buying,
    ::testing::Values(
        BuyCase{"exactly_enough", {}, 2, 10, 10, {{2, 1}}, 0},
        BuyCase{"one_short", {}, 2, 10, 9, {}, 9},
        BuyCase{"adds_to_the_carried_kind", {{1, 1}, {2, 4}}, 2, 10, 30, {{1, 1}, {2, 5}}, 20},
        BuyCase{"new_kind_takes_first_empty", {{1, 1}}, 2, 10, 30, {{1, 1}, {2, 1}}, 20},
        BuyCase{"free", {}, 0, 0, 0, {{0, 1}}, 0},
        BuyCase{"negative_price_buys_nothing", {}, 2, -5, 10, {}, 10},
        BuyCase{"price_above_any_gold", {}, 2, 70000, 65535, {}, 65535},
        BuyCase{"twenty_kinds_then_a_21st", twenty_kinds(), 2, 10, 30, twenty_kinds(), 30},
        BuyCase{"twenty_kinds_more_of_one", twenty_kinds(), 15, 10, 30,
                twenty_kinds_with(5, 2), 20},
        BuyCase{"slot_full_at_255", {{2, 255}}, 2, 10, 30, {{2, 255}}, 30},
        // Ids are compared whole: 258 never matches item 2, but an empty
        // slot takes its low 8 bits.
        BuyCase{"wide_id_fills_empty_slot", {{2, 1}}, 258, 10, 30, {{2, 1}, {2, 1}}, 20},
        BuyCase{"wide_id_with_no_empty_slot", twenty_kinds(), 256 + 10, 10, 30, twenty_kinds(),
                30}),
    [](const auto& info) { return std::string(info.param.what); });

// The first of the five calls buys, taking gold from 35 to 25, and the other four see the same
// press still held.
TEST_F(Menus, HeldZBuysOncePerPress) {
    store({{2, 10}});
    stats().gold = 35;
    set_menu(MenuShop);
    hold({KEY_Z});
    for (int i = 0; i < 5; ++i) shop_keys();
    EXPECT_EQ(carried(), (Slots{{2, 1}}));
    EXPECT_EQ(stats().gold, 25);
    for (int press = 0; press < 3; ++press) {   // the third finds too little gold
        hold({});
        // This call with no key down lets the shop notice the release, so the next Z counts as a
        // new press. Gold then goes 25, 15, 5, and the third press cannot pay 10.
        shop_keys();
        hold({KEY_Z});
        shop_keys();
    }
    EXPECT_EQ(carried(), (Slots{{2, 3}}));
    EXPECT_EQ(stats().gold, 5);
}

}  // namespace

// ---------------------------------------------------------------------------
// The guide's item table, read against the game's

TEST(ItemTable, TheGuideListsEveryItemAsTheGameUsesIt) {
    std::ifstream f(std::string(ENGINE_SOURCE_DIR) + "/docs/guide.md");
    ASSERT_TRUE(f) << "docs/guide.md is missing";
    // A row: | 0 | `potion` | hit points + 50, up to the maximum | 50, ...
    const std::regex row(R"(^\| (\d+) \| `([^`]+)` \| (hit|magic) points \+ (\d+), up to the maximum \| (\d+)[ ,|].*)");
    // Both sets hold lines such as "0 potion hit 50", so the order of the guide's rows does not
    // matter.
    std::set<std::string> listed, known;
    bool in_items = false, icon_is_number = false;
    std::string line;
    while (std::getline(f, line)) {
        // A heading that starts with "## " switches the section on or off. Deeper headings start
        // with "###" and leave it as it is.
        if (line.rfind("## ", 0) == 0) in_items = line.find("Items, the inventory and shops") != std::string::npos;
        if (!in_items) continue;
        if (line.find("The item's icon is icon n of") != std::string::npos) icon_is_number = true;
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        EXPECT_EQ(m[4], m[5]) << "the number shown is the nominal amount: " << line;
        listed.insert(m[1].str() + " " + m[2].str() + " " + m[3].str() + " " + m[4].str());
    }
    for (const ItemRule& r : ITEM_RULES) {
        // Any effect other than RestoresHp is written as "magic", so a new kind of effect needs
        // its own word here and in the row pattern.
        known.insert(std::to_string(r.id) + " " + r.name + " " + (r.effect == RestoresHp ? "hit" : "magic") + " " +
                     std::to_string(r.amount));
        if (icon_is_number) {
            EXPECT_EQ(r.icon, r.id) << r.name << ": the guide gives item n icon n";
        }
    }
    EXPECT_TRUE(icon_is_number) << "the guide no longer says which icon an item shows";
    // Works both ways: it catches an item the guide leaves out and a guide row that no rule backs.
    EXPECT_EQ(listed, known);
}
