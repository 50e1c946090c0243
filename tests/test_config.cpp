/*
 * Checks how the settings bytes become the globals filter_mode and windowed: straight from memory,
 * then from files, and last through the setup dialog that writes Engine.ini. Both globals outlive
 * a test, so they are set to defaults before a read. The dialog tests run on virtual time and need
 * their script in place before the dialog starts, as its end is what answers the dialog.
 */
#include <allegro.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/state.h"
#include "core/config.h"
#include "platform/i_system.h"
#include "support/fixture.h"

namespace {

struct SettingsCase {
    std::string bytes;
    int filter;
    // A full int, not reduced to 0 or 1: a stored 2 must come back as 2.
    int windowed;
};

// Byte 0 is the filter and bytes 1 to 4 are the window flag, lowest byte first, so 00 01 00 80
// gives 0x80000100. Filter 7 comes through unclamped although the list has four names. A flag cut
// off after its first byte counts as unread: 03 02 gives 3 and 0, not 3 and 2.
TEST(Settings, BytesGiveFilterAndLittleEndianWindowFlag) {
    const SettingsCase cases[] = {
        {std::string("\x00\x00\x00\x00\x00", 5), 0, 0},
        {std::string("\x02\x02\x00\x00\x00", 5), 2, 2},
        {std::string("\x01\x01\x00\x00\x00", 5), 1, 1},        // hand-made 1 runs windowed too
        {std::string("\x07\x00\x01\x00\x80", 5), 7, (int)0x80000100u},
        {std::string("\x03\x02", 2), 3, 0},                     // short: unread settings stay 0
        {std::string(), 0, 0},                                  // nothing to read: both stay 0
    };
    for (const SettingsCase& c : cases) {
        filter_mode = FilterNormal;
        windowed = 0;
        parse_settings((const unsigned char*)c.bytes.data(), (int)c.bytes.size());
        EXPECT_EQ(filter_mode, c.filter);
        EXPECT_EQ(windowed, c.windowed);
    }
}

TEST(Settings, MissingAndEmptyFilesAreReported) {
    TempDir dir;
    ASSERT_EQ(mkdir("ini", 0755), 0);
    struct Case {
        const char* path;
        const char* bytes;   // nullptr: not written
        // Given apart from the bytes because five.ini holds zeros, where strlen would stop after
        // two.
        size_t size;
        bool read;
    };
    const Case cases[] = {
        {"no-such-dir/Engine.ini", nullptr, 0, false},
        {"ini", nullptr, 0, false},                          // a folder
        {"empty.ini", "", 0, false},                         // only a dialog stopped early leaves one: ask again
        {"five.ini", "\x01\x05\x00\x00\x00", 5, true},
        {"one.ini", "\x02", 1, true},
    };
    for (const Case& c : cases) {
        // Tests the pointer, not the size, so empty.ini is created with no bytes while the null
        // cases write nothing.
        if (c.bytes) write_file(c.path, std::vector<uint8_t>(c.bytes, c.bytes + c.size));
        filter_mode = FilterNormal;
        windowed = 0;
        EXPECT_EQ(read_settings_file(c.path), c.read) << c.path;
    }
    filter_mode = FilterNormal;
    windowed = 0;
    EXPECT_TRUE(read_settings_file("five.ini"));
    EXPECT_EQ(filter_mode, FilterDoubleSize);
    EXPECT_EQ(windowed, 5);
    filter_mode = FilterNormal;
    windowed = 0;
}

// The dialog on the virtual side: it waits until the script's timeline is
// over, and its answer is the defaults (NORMAL, full screen).
class SetupDialog : public ::testing::Test {
protected:
    TempDir dir;
    BITMAP* saved_screen = nullptr;
    void SetUp() override {
        i_reset_virtual();
        saved_screen = screen;
        i_set_script({{30, {}, {}}});
    }
    void TearDown() override {
        i_reset_virtual();
        i_close();
        screen = saved_screen;
        filter_mode = FilterNormal;
        windowed = 0;
    }
};

// What a look at the folder during the dialog saw.
int ini_seen_while_open = -1;
// Keeps the first look and ignores later ones. The start value -1 differs from both answers, so
// the test also fails if the timer never ran. lstat counts a dangling link as present.
void look_for_ini() {
    struct stat st;
    if (ini_seen_while_open < 0) ini_seen_while_open = lstat("Engine.ini", &st) == 0 ? 1 : 0;
}

TEST_F(SetupDialog, WritesTheFileOnlyOnceAnswered) {
    ini_seen_while_open = -1;
    i_install_timer(look_for_ini, bps_to_timer(15), WakesNobody);
    run_setup_dialog();
    EXPECT_EQ(ini_seen_while_open, 0) << "Engine.ini existed while the dialog was open";
    EXPECT_EQ(read_file_bytes("Engine.ini"), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    // Nothing else is left in the folder (no temporary).
    int entries = 0;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d)) entries += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
    EXPECT_EQ(entries, 1);
}

TEST_F(SetupDialog, ReplacesADanglingLinkInsteadOfFollowingIt) {
    // This folder must exist so that a write following the link would succeed and create the
    // target, which the last check would notice. Without it such a write would fail and leave no
    // trace there.
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    const std::string target = dir.path() + "/elsewhere/settings";
    ASSERT_EQ(symlink(target.c_str(), "Engine.ini"), 0);
    ASSERT_FALSE(read_settings_file("Engine.ini"));
    run_setup_dialog();
    struct stat st;
    ASSERT_EQ(lstat("Engine.ini", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "Engine.ini is still a link";
    EXPECT_EQ(read_file_bytes("Engine.ini").size(), 5u);
    EXPECT_NE(lstat(target.c_str(), &st), 0) << "the link's target was created";
}

TEST(Settings, FilterListHasFourNamesInOrder) {
    int size = 0;
    // A negative index asks for the count, as in Allegro's list boxes. The other calls ask for a
    // name and may pass a null size.
    EXPECT_EQ(filter_list_getter(-1, &size), nullptr);
    EXPECT_EQ(size, 4);
    const char* expected[] = {"Sharp pixels", "Double size", "Smooth (2xSaI)", "Smooth (Eagle)"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(filter_list_getter(i, nullptr), expected[i]);
}

}  // namespace
