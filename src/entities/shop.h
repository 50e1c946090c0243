// The inventory, items and shops.
#pragma once

#include <cstdint>

struct PlayerStats;

enum ItemId : uint8_t { ItemPotion = 0, ItemBigPotion = 1, ItemEther = 2 };
// The items use_item knows, and the names the tools give them, by id, after
// what each does: 50 hit points, 100 hit points, 50 magic points.
constexpr int KNOWN_ITEM_COUNT = 3;
constexpr const char* ITEM_NAMES[KNOWN_ITEM_COUNT] = {"potion", "big-potion", "ether"};

void use_item(PlayerStats* stats, uint16_t x, uint16_t y, uint8_t item);
void load_store(const char* name);
// Parses store bytes (the file's content); shared with the fuzzer.
void parse_store(const unsigned char* data, long size);
// Entries the open shop offers: store_count, never past the list.
int store_entries();
void inventory_keys();
void shop_keys();
