// Faults the fuzz targets (fuzz/) found, each kept as the smallest case
// that showed it. The inputs themselves are in fuzz/regressions/.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>

#include "base/state.h"
#include "base/paths.h"
#include "entities/shop.h"
#include "support/fixture.h"

namespace {

// Names are 8-bit bytes. Allegro's default text format is UTF-8, and its
// append_filename turned every byte that is not UTF-8 into '^' (three bytes
// FF FE 80 even became two), so a Latin-1 name never reached its file.
TEST(FuzzFindings, JoinedNamesKeepEveryByte) {
    const char* const names[] = {"Caf\xe9.map", "\xff\xfe\x80", "\xc3\xa9t\xe9", "a\x80/b\xbf"};
    for (const char* name : names) {
        char out[PATH_BUFFER_SIZE];
        ASSERT_TRUE(join_data_path(out, "./Maps/", name)) << name;
        EXPECT_EQ(std::string(out), std::string("./Maps/") + name);
    }
    char out[PATH_BUFFER_SIZE];
    ASSERT_TRUE(join_data_path(out, "./Store", "\xe9"));
    EXPECT_EQ(std::string(out), "./Store/\xe9");
}

TEST(FuzzFindings, StoreWithALatin1NameIsRead) {
    TempDir dir;
    write_store_file("Store/Caf\xe9.sto", {{1, 20}, {2, 50}});
    load_store("Caf\xe9.sto");
    EXPECT_EQ(store_count, 2);
    EXPECT_EQ(store_prices[1], 50);
}

}  // namespace
