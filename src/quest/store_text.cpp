/*
 * Converts the entries of a store between three forms: text lines, a list of StoreEntry and the
 * bytes of a store file. parse_store_text and store_bytes lead from text to file, read_store_bytes
 * and store_text lead back. The text parser holds items, prices and the number of entries to their
 * limits, while the byte reader checks only the count and the length. store_looks_like_text tells
 * apart the two kinds of input by their bytes alone.
 */
#include "quest/store_text.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "base/bytes.h"
#include "base/state.h"
#include "entities/shop.h"

namespace {

// The position is the item number, so the order must not change. The length 3 is also written out
// in store_item_name and parse_store_text.
const char* const item_names[] = {"potion", "magic-potion", "elixir"};
constexpr int32_t PRICE_MAX = 65535;   // gold is 16 bits: more can never be paid

bool parse_number(const std::string& s, long& out) {
    // strtol reads an empty string as 0 without complaint, so it is refused here.
    if (s.empty()) return false;
    // strtol sets errno when a number overflows but does not clear it on success; an old error
    // would make a good number fail.
    errno = 0;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

}  // namespace

const char* store_item_name(int32_t item) {
    return item >= 0 && item < 3 ? item_names[item] : nullptr;
}

// Stops at the first wrong line, with the entries before it left in `out`. Blank and comment lines
// give no entry but still count in the line numbers.
bool parse_store_text(const std::string& text, std::vector<StoreEntry>& out, std::string& err) {
    out.clear();
    std::istringstream in(text);
    std::string line;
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
        long item = -1;
        for (int i = 0; i < 3; ++i)
            if (item_word == item_names[i]) item = i;
        // The names are tried first; only a word that is none of them is read as a number, so
        // "elixir" and "2" give the same entry.
        if (item < 0 && (!parse_number(item_word, item) || item < 0 || item > 255)) {
            err = where + "item '" + item_word + "' is not potion, magic-potion, elixir or a number 0..255";
            return false;
        }
        long price = -1;
        if (!parse_number(price_word, price) || price < 0 || price > PRICE_MAX) {
            err = where + "price '" + price_word + "' is not a number of gold 0..65535";
            return false;
        }
        // Checked before adding, so the error names the first line that no longer fits.
        if (out.size() == (size_t)STORE_CAPACITY) {
            err = where + "a shop shows at most " + std::to_string(STORE_CAPACITY) + " entries";
            return false;
        }
        out.push_back({(int32_t)item, (int32_t)price});
    }
    return true;
}

std::string store_bytes(const std::vector<StoreEntry>& entries) {
    // The count is a single byte, so the list must not exceed 255 entries; one from
    // parse_store_text stays within STORE_CAPACITY.
    std::string o(1, (char)entries.size());
    auto put = [&](int32_t v) {
        // Low byte first: a price of 300 becomes 2C 01 00 00. The unsigned cast keeps the shift
        // well defined for negative values.
        for (int k = 0; k < 4; ++k) o += (char)((uint32_t)v >> (8 * k) & 255);
    };
    for (const StoreEntry& e : entries) {
        put(e.item);
        put(e.price);
    }
    return o;
}

// The errors start with a verb, so that the caller can put the file's name in front.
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
    // The length must match exactly, so trailing bytes are refused as well as missing ones: 2
    // entries take 1 + 8 * 2 = 17 bytes.
    if (b.size() != 1 + 8 * n) {
        err = "is " + std::to_string(b.size()) + " bytes long; " + std::to_string(n) + " entries take " +
              std::to_string(1 + 8 * n);
        return false;
    }
    for (size_t i = 0; i < n; ++i) out.push_back({le32_signed(&b[1 + 8 * i]), le32_signed(&b[5 + 8 * i])});
    return true;
}

// Items without a name are printed as numbers. The text parses again as long as items are 0..255,
// prices 0..65535 and the list fits a shop.
std::string store_text(const std::vector<StoreEntry>& entries) {
    std::string s = "# ITEM PRICE\n";
    for (const StoreEntry& e : entries) {
        const char* name = store_item_name(e.item);
        s += (name ? std::string(name) : std::to_string(e.item)) + " " + std::to_string(e.price) + "\n";
    }
    return s;
}

bool store_looks_like_text(const std::vector<uint8_t>& bytes) {
    // An empty file has no byte the loop could refuse, so it needs this test. Bytes from 127 up
    // are refused too, so text with accented letters does not count as text.
    if (bytes.size() < 2) return false;
    for (uint8_t c : bytes)
        if (!(c >= 32 && c < 127) && c != '\n' && c != '\r' && c != '\t') return false;
    return true;
}
