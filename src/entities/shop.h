// The inventory, items and shops.
#pragma once

#include <cstdint>

struct PlayerStats;

constexpr int STORE_CAPACITY = 15;

enum ItemId : uint8_t { ItemSmallPotion = 0, ItemBigPotion = 1, ItemMagicPotion = 2 };

extern uint8_t store_count;
extern int32_t store_items[STORE_CAPACITY];
extern int32_t store_prices[STORE_CAPACITY];

void use_item(PlayerStats* stats, uint16_t x, uint16_t y, uint8_t item);
void load_store(const char* name);
// Parses store bytes (the file's content); shared with the fuzzer.
void parse_store(const unsigned char* data, long size);
void inventory_keys();
void shop_keys();
