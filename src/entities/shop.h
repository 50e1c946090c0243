// The inventory, items and shops.
#pragma once

#include <cstdint>
#include <string>

struct PlayerStats;

enum ItemId : uint8_t { ItemPotion = 0, ItemBigPotion = 1, ItemEther = 2 };
enum ItemEffect : uint8_t { RestoresHp, RestoresMp };

// An item use_item knows: what it restores and by how much (the number
// that rises over the hero), the name the tools and store texts give it,
// after what it does, and its icon in Graphic/Objects.bmp.
struct ItemRule {
    ItemId id;
    const char* name;
    ItemEffect effect;
    uint16_t amount;
    uint8_t icon;
};
constexpr ItemRule ITEM_RULES[] = {
    {ItemPotion, "potion", RestoresHp, 50, 0},
    {ItemBigPotion, "big-potion", RestoresHp, 100, 1},
    {ItemEther, "ether", RestoresMp, 50, 2},
};
constexpr int KNOWN_ITEM_COUNT = sizeof ITEM_RULES / sizeof ITEM_RULES[0];
// Icons are squares of this side, side by side in Objects.bmp.
constexpr int ICON_SIZE = 16;

// The rule of item `id`; null for an item without effect.
constexpr const ItemRule* item_rule(long id) {
    for (const ItemRule& r : ITEM_RULES)
        if (r.id == id) return &r;
    return nullptr;
}
// The icon of item `id`: an item without a rule shows the icon of its number.
constexpr long item_icon(long id) {
    const ItemRule* r = item_rule(id);
    return r ? r->icon : id;
}

// What the player reads for item `id`: its table name, capitalised, a
// space for each hyphen ("Big potion"); "Item N" for an id the table lacks.
std::string item_display_name(long id);

// A store file: a count byte, then per entry the item id and the price,
// each a little-endian i32.
constexpr int STORE_HEADER_BYTES = 1;
constexpr int STORE_ENTRY_BYTES = 8;
struct StoreEntry {
    int32_t item;
    int32_t price;
};
// Entry n of store bytes that hold it whole.
StoreEntry store_entry(const unsigned char* data, int n);
// The entries the bytes hold whole, at most their count byte's.
int store_whole_entries(const unsigned char* data, long size);

void use_item(PlayerStats* stats, uint16_t x, uint16_t y, uint8_t item);
void load_store(const char* name);
// Parses store bytes (the file's content); shared with the fuzzer.
void parse_store(const unsigned char* data, long size);
// Entries the open shop offers: store_count, never past the list.
int store_entries();
void inventory_keys();
void shop_keys();
