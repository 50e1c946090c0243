// libFuzzer target: store files. parse_store on arbitrary bytes must keep
// to the 15 entries of the table and take exactly the whole entries the
// bytes hold; a second parse must forget everything of the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "base/state.h"
#include "entities/shop.h"

namespace {

[[noreturn]] void finding(const char* why) {
    std::fprintf(stderr, "fuzz_store: %s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Whatever a previous store left must not show through.
    for (int i = 0; i < STORE_CAPACITY; ++i) store_items[i] = store_prices[i] = -1;
    store_count = 255;

    // A copy of exactly `size` bytes, so any read past them is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    parse_store(copy, long(size));

    if (store_count > STORE_CAPACITY) finding("store_count beyond the table");
    size_t want = 0;
    if (size >= 1) {
        want = data[0] < STORE_CAPACITY ? data[0] : STORE_CAPACITY;
        if ((size - 1) / 8 < want) want = (size - 1) / 8;
    }
    if (store_count != want) finding("store_count is not the whole entries the file holds");
    for (int i = 0; i < STORE_CAPACITY; ++i) {
        const bool filled = i < store_count;
        const int32_t item = filled ? le32_signed(data + 1 + 8 * i) : 0;
        const int32_t price = filled ? le32_signed(data + 1 + 8 * i + 4) : 0;
        if (store_items[i] != item || store_prices[i] != price)
            finding(filled ? "an entry differs from the file" : "an entry past the count is not cleared");
    }

    // No bytes at all: an empty store.
    parse_store(nullptr, long(size));
    if (store_count != 0) finding("no data gave a store");
    std::free(copy);
    return 0;
}
