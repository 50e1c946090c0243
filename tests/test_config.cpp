/*
 * Checks how saved settings get from raw bytes into the globals filter_mode and windowed. One test
 * hands byte strings to the parser, the next goes through a file on disk, and the last reads the
 * filter names. The first two judge the result by the globals, so they set those to known values
 * around the calls.
 */
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/state.h"
#include "core/config.h"

namespace {

struct SettingsCase {
    std::string bytes;
    int filter;
    int windowed;
};

TEST(Settings, BytesGiveFilterAndLittleEndianWindowFlag) {
    // Byte 0 is the filter, bytes 1 to 4 the flag, lowest first: 00 01 00 80 gives 0x80000100. The
    // explicit lengths keep zero bytes that would end a plain C string.
    const SettingsCase cases[] = {
        {std::string("\x00\x00\x00\x00\x00", 5), 0, 0},
        {std::string("\x02\x02\x00\x00\x00", 5), 2, 2},
        {std::string("\x01\x01\x00\x00\x00", 5), 1, 1},        // hand-made 1 runs windowed too
        {std::string("\x07\x00\x01\x00\x80", 5), 7, (int)0x80000100u},
        {std::string("\x03\x02", 2), 3, 0},                     // short: unread settings stay 0
        {std::string(), 0, 0},                                  // empty file left by an interrupted dialog
    };
    for (const SettingsCase& c : cases) {
        filter_mode = FilterNormal;
        windowed = 0;
        parse_settings((const unsigned char*)c.bytes.data(), (int)c.bytes.size());
        EXPECT_EQ(filter_mode, c.filter);
        EXPECT_EQ(windowed, c.windowed);
    }
}

TEST(Settings, MissingFileIsReported) {
    EXPECT_FALSE(read_settings_file("no-such-dir/Engine.ini"));
    const char* path = "settings-test.ini";
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("\x01\x05\x00\x00\x00", 1, 5, f);
    std::fclose(f);
    EXPECT_TRUE(read_settings_file(path));
    EXPECT_EQ(filter_mode, FilterDoubleSize);
    EXPECT_EQ(windowed, 5);
    std::remove(path);
    filter_mode = FilterNormal;
    windowed = 0;
}

TEST(Settings, FilterListHasFourNamesInOrder) {
    int size = 0;
    // Index -1 returns no name and puts the count in size; with a real index, size may be null.
    EXPECT_EQ(filter_list_getter(-1, &size), nullptr);
    EXPECT_EQ(size, 4);
    const char* expected[] = {"NORMAL", "DOUBLE SIZE", "2xSAI", "SUPER EAGLE"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(filter_list_getter(i, nullptr), expected[i]);
}

}  // namespace
