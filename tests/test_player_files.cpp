// The player's own files under engine-play: Save.dat, Engine.ini and the
// screenshots' folder come from ENGINE_PLAYER_DIR and ENGINE_CONFIG_DIR, and
// nothing is written into the quest; without them all stays beside the quest.
#include <allegro.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "base/player_files.h"
#include "base/state.h"
#include "core/config.h"
#include "core/main_loop.h"
#include "core/save.h"
#include "entities/entity.h"
#include "platform/i_system.h"
#include "support/fixture.h"
#include "world/map.h"

namespace {

// True for a folder as well as a file, since only stat's success counts.
bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

class PlayerFiles : public ::testing::Test {
protected:
    TempDir dir;
    // The world is reset before the map loads, so each test starts from the fixture's start map
    // and not from what an earlier test left. The two folders are made here because the tests
    // write straight into them.
    void SetUp() override {
        write_fixture_quest(".");
        reset_world();
        load_map(FIXTURE_START_MAP);
        ASSERT_EQ(mkdir("player", 0755), 0);
        ASSERT_EQ(mkdir("config", 0755), 0);
    }
    // The environment, the chosen folders and the virtual clock belong to the process, not to this
    // object; left set, they would send a later test's files elsewhere. Empty folder names mean
    // beside the quest.
    void TearDown() override {
        unsetenv("ENGINE_PLAYER_DIR");
        unsetenv("ENGINE_CONFIG_DIR");
        set_player_folders("", "");
        reset_world();
        i_reset_virtual();
    }
};

TEST_F(PlayerFiles, TheEnvironmentNamesWhereEachFileGoes) {
    struct Case {
        const char* player;   // nullptr: unset
        const char* config;
        const char* save, *settings, *shots;
    };
    // An empty variable counts as unset, a missing slash is added ('/p' gives '/p/Save.dat'), and
    // each variable falls back by itself, as the last row shows.
    const Case cases[] = {
        {nullptr, nullptr, "Save.dat", "Engine.ini", ""},
        {"", "", "Save.dat", "Engine.ini", ""},
        {"/p", "/c/", "/p/Save.dat", "/c/Engine.ini", "/p/"},
        {"/p/", nullptr, "/p/Save.dat", "Engine.ini", "/p/"},
    };
    for (const Case& c : cases) {
        // Unsetting matters as much as setting: without it the last row would still see '/c/' from
        // the row before.
        if (c.player) setenv("ENGINE_PLAYER_DIR", c.player, 1); else unsetenv("ENGINE_PLAYER_DIR");
        if (c.config) setenv("ENGINE_CONFIG_DIR", c.config, 1); else unsetenv("ENGINE_CONFIG_DIR");
        player_folders_from_environment();
        EXPECT_EQ(save_file_path(), c.save);
        EXPECT_EQ(settings_file_path(), c.settings);
        EXPECT_EQ(screenshot_folder(), c.shots);
    }
}

TEST_F(PlayerFiles, F5F9AndF1UseThePlayersFolderAndLeaveTheQuestAlone) {
    set_player_folders("player", "config");
    hero_stats()->gold = 77;
    save_game_key();
    EXPECT_TRUE(exists("player/Save.dat"));
    EXPECT_FALSE(exists("Save.dat"));
    // Gold is changed after the save, so the 77 that comes back can only have been read from the
    // file.
    hero_stats()->gold = 1;
    load_game_key();
    EXPECT_EQ(hero_stats()->gold, 77);

    // The selector opens in the player's folder: a bare name lands there.
    ASSERT_TRUE(i_open_display(16, 1, 320, 240));
    // The answer is given before the key is handled, so the selector has a name to return with no
    // player there to type one.
    i_set_file_select_answer("shot.bmp");
    screenshot_key();
    EXPECT_TRUE(exists("player/shot.bmp"));
    EXPECT_FALSE(exists("shot.bmp"));
    i_close();

    // Written by its literal path but read through settings_file_path, so the value 2 arrives only
    // if the configured folder is used.
    write_settings_file("config/Engine.ini", 2, 0);
    ASSERT_TRUE(read_settings_file(settings_file_path().c_str()));
    EXPECT_EQ(filter_mode, 2);
}

TEST_F(PlayerFiles, AFolderThatCannotTakeTheSaveIsSaidAndThePlayGoesOn) {
    // This folder is never created, so the save can't be opened; the failure goes to stderr, and
    // the save isn't written beside the quest instead.
    set_player_folders("no-such-folder", "config");
    testing::internal::CaptureStderr();
    save_game_key();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("engine: Cannot save no-such-folder/Save.dat"), std::string::npos) << err;
    EXPECT_FALSE(exists("Save.dat"));
}

}  // namespace
