// The inventory (menu state 2), items and their effects, and shops (menu
// state 3) with their store lists.
#include <allegro.h>

#include "entities/shop.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/file_read.h"
#include "base/fixed_pictures.h"
#include "platform/i_system.h"
#include "base/state.h"
#include "base/paths.h"
#include "base/ui_text.h"
#include "entities/entity.h"
#include "entities/floating.h"

namespace {

// The most a shop can use of a store file: the header and a full table of entries. load_store
// reads no further.
constexpr int STORE_FILE_MAX = STORE_HEADER_BYTES + STORE_ENTRY_BYTES * STORE_CAPACITY;
constexpr uint8_t FLOAT_TICKS = 20;
constexpr uint8_t HP_COLOUR = 1;
constexpr uint8_t MP_COLOUR = 2;
constexpr int USE_PAUSE_MS = 50;
constexpr int INVENTORY_PAUSE_MS = 100;
constexpr int SHOP_PAUSE_MS = 75;
constexpr uint8_t ITEM_COUNT_MAX = 255;

// Icons lie side by side in one row, so icon n needs a picture at least n + 1 icons wide: icon 3
// needs four.
constexpr bool icons_fit(int width) {
    for (const ItemRule& r : ITEM_RULES)
        if (ICON_SIZE * (r.icon + 1) > width) return false;
    return true;
}
// Checked at build time: an item rule whose icon lies past the guaranteed width stops the build.
static_assert(icons_fit(FIXED_PICTURES[ObjectsPicture].min_w),
              "Objects.bmp's least width holds every item's icon");

// The sum is made in int, so it cannot wrap at 16 bits before the cap: 95 + 20 with a maximum of
// 100 gives 100.
uint16_t restore(uint16_t value, int amount, uint16_t max) {
    int v = value + amount;
    return (uint16_t)(v < max ? v : max);
}

// The highest slot holding something, or -1.
int last_filled_slot(const PlayerStats& s) {
    for (int n = INVENTORY_SLOTS - 1; n >= 0; --n)
        if (s.item_counts[n]) return n;
    return -1;
}

// The caller makes sure the cursor's slot holds something. The item takes effect first, because
// closing the gap may overwrite its id. With counts 3, 1, 5 and the cursor on slot 1, slot 2 moves
// down and leaves 3, 5.
void use_selected(PlayerStats& s) {
    int c = menu_cursor;
    const Entity& h = hero();
    use_item(&s, h.x, h.y, s.item_ids[c]);
    if (s.item_counts[c] > 1) {
        s.item_counts[c]--;
    } else {
        // Keep the filled slots together: the last one fills the gap.
        int last = last_filled_slot(s);
        if (last < 0) last = c;
        if (c != last) {
            s.item_counts[c] = s.item_counts[last];
            s.item_ids[c] = s.item_ids[last];
        }
        s.item_counts[last] = 0;
        s.item_ids[last] = 0;
        menu_cursor = 0;
    }
    // Filled slots are kept together from slot 0, so an empty slot 0 means nothing is left and the
    // inventory closes.
    if (s.item_counts[0] == 0) set_menu(MenuWalking);
    i_pause(USE_PAUSE_MS);
}

void buy_selected(PlayerStats& s) {
    int32_t id = store_items[menu_cursor];
    int32_t price = store_prices[menu_cursor];
    // Stops at the slot already holding this item or at the first empty one. That works only
    // because filled slots have no gaps; with a gap, one item could end up in two slots.
    int n = 0;
    while (n < INVENTORY_SLOTS && (int32_t)s.item_ids[n] != id && s.item_counts[n] != 0) ++n;
    if (n == INVENTORY_SLOTS) return;                 // twenty other kinds carried
    // Prices are signed in the file, and subtracting a negative one would add gold.
    if (price < 0) return;
    if (price > s.gold) {
        show_banner(ui_text(TextNotEnoughGold));
        return;
    }
    // The count is one byte: one more than 255 would wrap to 0 and mark the slot empty.
    if (s.item_counts[n] == ITEM_COUNT_MAX) return;   // no room for one more
    s.item_ids[n] = (uint8_t)id;
    s.item_counts[n]++;
    s.gold = (uint16_t)(s.gold - price);
}

}  // namespace

// A rule's name such as "big-herb" is shown as "Big herb". An id without a rule gets the
// unknown-item text, whose format must take a long.
std::string item_display_name(long id) {
    const ItemRule* r = item_rule(id);
    if (!r) {
        char t[32];
        std::snprintf(t, sizeof t, ui_text(TextUnknownItem), id);
        return t;
    }
    std::string name = r->name;
    for (char& c : name)
        if (c == '-') c = ' ';
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = (char)(name[0] - 'a' + 'A');
    return name;
}

// Changes only hp or mp; taking the item out of the inventory is the caller's work. (x, y) is
// where the number floats up.
void use_item(PlayerStats* stats, uint16_t x, uint16_t y, uint8_t item) {
    const ItemRule* rule = item_rule(item);
    if (!stats || !rule) return;   // unknown items are used up without effect
    const bool hp = rule->effect == RestoresHp;
    uint16_t& value = hp ? stats->hp : stats->mp;
    value = restore(value, rule->amount, hp ? stats->max_hp : stats->max_mp);
    // The nominal amount, even when less was restored.
    add_floating_text(nullptr, x, y, FLOAT_TICKS, std::to_string(rule->amount).c_str(), hp ? HP_COLOUR : MP_COLOUR);
}

// Item id, then price, both little-endian. Nothing here checks the size, so n must be below what
// store_whole_entries returns.
StoreEntry store_entry(const unsigned char* data, int n) {
    const unsigned char* e = data + STORE_HEADER_BYTES + STORE_ENTRY_BYTES * n;
    return {le32_signed(e), le32_signed(e + 4)};
}

// The first byte declares the number of entries, and the smaller of that and what the file really
// holds wins: 5 declared with 3 present gives 3. A partial entry at the end is dropped by the
// division.
int store_whole_entries(const unsigned char* data, long size) {
    if (!data || size < STORE_HEADER_BYTES) return 0;
    long whole = (size - STORE_HEADER_BYTES) / STORE_ENTRY_BYTES;
    return whole < data[0] ? (int)whole : data[0];
}

// The tables are cleared before anything is tested, so a load that fails leaves an empty shop
// rather than the previous one's goods. Later cursor checks rely on store_count staying within
// STORE_CAPACITY.
void parse_store(const unsigned char* data, long size) {
    std::memset(store_items, 0, sizeof store_items);
    std::memset(store_prices, 0, sizeof store_prices);
    store_count = 0;
    if (!data || size < STORE_HEADER_BYTES) return;
    // Only whole entries count: a short file keeps those it holds.
    int n = store_whole_entries(data, size);
    if (n > STORE_CAPACITY) n = STORE_CAPACITY;
    for (int i = 0; i < n; ++i) {
        const StoreEntry e = store_entry(data, i);
        store_items[i] = e.item;
        store_prices[i] = e.price;
    }
    store_count = (uint8_t)n;
}

void load_store(const char* name) {
    // A missing or unreadable store is an empty shop; bytes past the last
    // entry a shop can show never matter.
    std::vector<uint8_t> data;
    char field[NAME_FIELD_SIZE] = "";
    if (name) copy_name_field(field, name);
    char path[PATH_BUFFER_SIZE];
    if (join_data_path(path, "./Store/", field))
        read_whole_file(path, STORE_FILE_MAX, data, nullptr, OverLimit::KeepStart);
    parse_store(data.data(), (long)data.size());
}

int store_entries() {
    return store_count < STORE_CAPACITY ? store_count : STORE_CAPACITY;
}

void inventory_keys() {
    PlayerStats* s = hero_stats();
    if (s) {
        // Opening the inventory puts the cursor on slot 0; this only keeps
        // a cursor set some other way inside the table.
        if (menu_cursor >= INVENTORY_SLOTS) menu_cursor = 0;
        if (i_key_pressed(KEY_S)) {
            set_menu(MenuWalking);
        } else if (i_key_repeats(KEY_RIGHT, CURSOR_REPEAT_DELAY_MS)) {
            menu_cursor++;
            // Right goes round the filled slots only, back to 0 at the first empty one. The bound
            // is tested first so that the count past the last slot is not read.
            if (menu_cursor >= INVENTORY_SLOTS || s->item_counts[menu_cursor] == 0) menu_cursor = 0;
        } else if (i_key_pressed(KEY_Z)) {
            if (s->item_counts[menu_cursor] != 0) use_selected(*s);
            else set_menu(MenuWalking);   // nothing carried
        }
    }
    i_pause(INVENTORY_PAUSE_MS);
}

// Buying leaves the shop open with the cursor in place, so pressing Z again buys another of the
// same.
void shop_keys() {
    PlayerStats* s = hero_stats();
    int count = store_entries();
    if (count > 0 && menu_cursor >= count) menu_cursor = 0;
    if (i_key_pressed(KEY_A)) {
        set_menu(MenuWalking);
    } else if (i_key_repeats(KEY_RIGHT, CURSOR_REPEAT_DELAY_MS)) {
        if (count > 0) menu_cursor = (uint8_t)(menu_cursor + 1 >= count ? 0 : menu_cursor + 1);
    } else if (i_key_repeats(KEY_LEFT, CURSOR_REPEAT_DELAY_MS)) {
        // Wraps the other way: with 3 goods, Left from 0 goes to 2. An empty shop leaves the
        // cursor alone, as count - 1 would be no valid slot.
        if (count > 0) menu_cursor = (uint8_t)(menu_cursor == 0 ? count - 1 : menu_cursor - 1);
    } else if (i_key_pressed(KEY_Z)) {
        // An empty shop's tables are all zero, so without the count test Z would hand out item 0
        // for nothing.
        if (count > 0 && s) buy_selected(*s);
    }
    i_pause(SHOP_PAUSE_MS);
}
