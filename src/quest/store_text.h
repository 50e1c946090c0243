// Store files written from and printed as text: one "ITEM PRICE" line an
// entry, so a game maker never edits the binary by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entities/shop.h"


// The item's name in the game's item table ("potion" for item 0); null for
// an item without effect.
const char* store_item_name(int32_t item);

// What the game makes of an item id or a price that parse_store_text
// refuses (an id outside 0..255, a price outside 0..65535); "" for one it
// takes.
std::string store_item_problem(int32_t item);
std::string store_price_problem(int32_t price);

// Lines of "ITEM PRICE" ('#' starts a comment; ITEM is a number or an item
// name). False with `err` naming the line ("line N: ...") when one is wrong.
bool parse_store_text(const std::string& text, std::vector<StoreEntry>& out, std::string& err);
// The bytes of a store file: the count, then item and price as i32 each.
std::string store_bytes(const std::vector<StoreEntry>& entries);
// The entries of store bytes. False with `err` when the bytes are not a
// whole store file (short, or a count above what a shop shows).
bool read_store_bytes(const std::vector<uint8_t>& bytes, std::vector<StoreEntry>& out, std::string& err);
// The text parse_store_text reads back to the same entries. An entry it
// would refuse gets a comment saying so and why, so that text fails loudly
// at that line instead of making another store.
std::string store_text(const std::vector<StoreEntry>& entries);

// True for bytes that look like a text file rather than a store: printable
// characters and line breaks only, which no written store is (its count
// and ids hold zero bytes).
bool store_looks_like_text(const std::vector<uint8_t>& bytes);
