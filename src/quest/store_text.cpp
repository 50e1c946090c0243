/*
 * Turns shop entries between three forms: lines of text, a list of StoreEntry, and the bytes of a
 * store file. parse_store_text and read_store_bytes fill the list; store_bytes and store_text
 * write it out again. The parser and the two problem functions share the limits below, so an id or
 * price that one refuses is one the others explain. Reading bytes checks only the count and the
 * length, so an entry outside the limits can enter the list that way, and store_text then prints
 * it with the reason.
 */
#include "quest/store_text.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <type_traits>

#include "base/bytes.h"
#include "base/state.h"
#include "entities/shop.h"

namespace {

// The hero's record says how far both go: an inventory slot holds the
// item's id, and more gold than the purse holds can never be paid.
constexpr int32_t ITEM_MAX = std::numeric_limits<std::remove_extent_t<decltype(PlayerStats::item_ids)>>::max();
constexpr int32_t PRICE_MAX = std::numeric_limits<decltype(PlayerStats::gold)>::max();

// Names once given to items 1 and 2; a text still using one would buy
// another item than its author meant, so it is refused.
const char* const old_item_names[] = {"magic-potion", "elixir"};

std::string item_choices() {
    std::string s;
    for (const ItemRule& r : ITEM_RULES) s += std::string(s.empty() ? "" : ", ") + r.name;
    return s + " or a number 0.." + std::to_string(ITEM_MAX);
}

// The whole word must be a number: "12x" stops at the x and fails. strtol reports overflow only
// through errno, so errno is cleared first. out is written even on failure, so test the result
// before using it.
bool parse_number(const std::string& s, long& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

}  // namespace

const char* store_item_name(int32_t item) {
    const ItemRule* r = item_rule(item);
    return r ? r->name : nullptr;
}

// The mask works because ITEM_MAX is 255, all low bits set: 300 is kept as 44, 256 as 0 and -1 as
// 255.
std::string store_item_problem(int32_t item) {
    if (item >= 0 && item <= ITEM_MAX) return "";
    // A purchase compares the whole id with the slots' 8-bit ones, so it
    // never matches and takes the next empty slot, storing the low 8 bits.
    const int32_t kept = item & ITEM_MAX;
    const char* name = store_item_name(kept);
    return "item id " + std::to_string(item) + " is sold as item " + std::to_string(kept) +
           (name ? " (" + std::string(name) + ")" : ", which has no effect when used,") +
           " in a new inventory slot at every purchase";
}

// 0 and 65535 both pass; 65536 is the first price too high.
std::string store_price_problem(int32_t price) {
    if (price < 0) return "price " + std::to_string(price) + " is below 0: the game never sells this entry";
    if (price > PRICE_MAX)
        return "price " + std::to_string(price) + " is more than the " + std::to_string(PRICE_MAX) +
               " gold the hero can hold: the game never sells this entry";
    return "";
}

// A failure leaves the entries above the bad line in out, so the list counts only when the result
// is true.
bool parse_store_text(const std::string& text, std::vector<StoreEntry>& out, std::string& err) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines are counted too, so N is the line number an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string item_word, price_word, extra;
        if (!(words >> item_word)) continue;
        std::string where = "line " + std::to_string(number) + ": ";
        if (!(words >> price_word)) {
            err = where + "'" + item_word + "' has no price (a line reads ITEM PRICE)";
            return false;
        }
        if (words >> extra) {
            err = where + "'" + extra + "' after the price (a line reads ITEM PRICE)";
            return false;
        }
        // -1 means that no name has matched yet. Current names are tried first, then the old ones,
        // and a word is read as a number only after both.
        long item = -1;
        for (const ItemRule& r : ITEM_RULES)
            if (item_word == r.name) item = r.id;
        for (const char* old : old_item_names)
            if (item_word == old) {
                err = where + "'" + item_word + "' is an old item name: item 1 (100 hit points) is now " +
                      store_item_name(ItemBigPotion) + ", item 2 (50 magic points) is " + store_item_name(ItemEther);
                return false;
            }
        if (item < 0 && (!parse_number(item_word, item) || item < 0 || item > ITEM_MAX)) {
            err = where + "item '" + item_word + "' is not " + item_choices();
            return false;
        }
        long price = -1;
        if (!parse_number(price_word, price) || price < 0 || price > PRICE_MAX) {
            err = where + "price '" + price_word + "' is not a number of gold 0.." + std::to_string(PRICE_MAX);
            return false;
        }
        // Tested before the push, so the error names the first line too many.
        if (out.size() == (size_t)STORE_CAPACITY) {
            err = where + "a shop shows at most " + std::to_string(STORE_CAPACITY) + " entries";
            return false;
        }
        out.push_back({(int32_t)item, (int32_t)price});
    }
    return true;
}

// The count takes one byte, so the caller must keep the list within STORE_CAPACITY, as
// parse_store_text does.
std::string store_bytes(const std::vector<StoreEntry>& entries) {
    std::string o(1, (char)entries.size());
    auto put = [&](int32_t v) {
        // Lowest byte first: 300 becomes 44, 1, 0, 0. The unsigned cast gives a negative value
        // plain bits to shift.
        for (int k = 0; k < 4; ++k) o += (char)((uint32_t)v >> (8 * k) & 255);
    };
    for (const StoreEntry& e : entries) {
        put(e.item);
        put(e.price);
    }
    return o;
}

bool read_store_bytes(const std::vector<uint8_t>& b, std::vector<StoreEntry>& out, std::string& err) {
    out.clear();
    if (b.empty()) {
        err = "is empty; a store file starts with its entry count";
        return false;
    }
    size_t n = b[0];
    if (n > (size_t)STORE_CAPACITY) {
        err = "claims " + std::to_string(n) + " entries; a shop shows at most " + std::to_string(STORE_CAPACITY);
        return false;
    }
    // The length must match exactly, so extra bytes are refused as well as missing ones, and
    // store_entry below reads only bytes that are there.
    const size_t need = STORE_HEADER_BYTES + STORE_ENTRY_BYTES * n;
    if (b.size() != need) {
        err = "is " + std::to_string(b.size()) + " bytes long; " + std::to_string(n) + " entries take " +
              std::to_string(need);
        return false;
    }
    for (size_t i = 0; i < n; ++i) out.push_back(store_entry(b.data(), (int)i));
    return true;
}

std::string store_text(const std::vector<StoreEntry>& entries) {
    std::string s = "# ITEM PRICE\n";
    for (const StoreEntry& e : entries) {
        const char* name = store_item_name(e.item);
        s += (name ? std::string(name) : std::to_string(e.item)) + " " + std::to_string(e.price);
        std::string why = store_item_problem(e.item), price_why = store_price_problem(e.price);
        if (!why.empty() && !price_why.empty()) why += "; ";
        why += price_why;
        if (!why.empty()) s += "  # compile refuses this line: " + why;
        s += "\n";
    }
    return s;
}

bool store_looks_like_text(const std::vector<uint8_t>& bytes) {
    // Without this test an empty file would pass the loop and count as text.
    if (bytes.size() < 2) return false;
    for (uint8_t c : bytes)
        if (!(c >= 32 && c < 127) && c != '\n' && c != '\r' && c != '\t') return false;
    return true;
}
