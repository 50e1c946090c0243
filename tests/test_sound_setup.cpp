// The patch-set search and the GUS index made from a freepats-style folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sound_setup.h"
#include "support/tool.h"

namespace fs = std::filesystem;

namespace {

// Checks how a GUS patch index is written from a folder of patches and which patch set the search
// settles on. The tests build small folder trees with touch(), which creates parent folders and
// replaces a file's old content, then call gus_index_for() for the index text or find_patch_set()
// for the chosen path. The two are tied together: when the search ends at a freepats-style folder,
// it returns an index file whose content must equal gus_index_for() of that folder. The patch
// files hold only filler, as the folder and file names decide the results.
void touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class SoundSetup : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ("sound_setup_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left. The test's own name is part of the
        // path, so tests of this suite do not share a folder.
        fs::remove_all(root);
        fs::create_directories(root / "quest");
    }
    void TearDown() override { fs::remove_all(root); }

    // A freepats-style folder with one piano, one bass and two drums.
    fs::path make_freepats(const std::string& name) {
        fs::path d = root / name;
        touch(d / "Tone_000" / "000_Piano.pat");
        touch(d / "Tone_000" / "033_Bass.pat");
        touch(d / "Drum_000" / "035_Kick.pat");
        touch(d / "Drum_000" / "042_Hat.pat");
        return d;
    }
    // Builds a search with no Allegro setting, where the quest folder exists but has no
    // patches.dat until a test adds one. The index folders are listed in order of preference and
    // are not created here.
    PatchSearch search(const std::string& env, std::vector<std::string> freepats) {
        PatchSearch s;
        s.env = env;
        s.quest_dir = (root / "quest").string();
        s.freepats_dirs = std::move(freepats);
        s.index_dirs = {(root / "cache").string(), (root / "tmp").string()};
        return s;
    }
};

TEST_F(SoundSetup, IndexNumbersProgramsFromOneAndDrumsByNote) {
    fs::path d = root / "fp";
    touch(d / "Tone_000" / "000_Piano.pat");
    touch(d / "Tone_000" / "033_Bass.pat");
    touch(d / "Tone_000" / "127_Gunshot.pat");
    touch(d / "Tone_000" / "128_Beyond.pat");        // no program 128
    touch(d / "Tone_000" / "04_Short.pat");          // not three digits
    touch(d / "Tone_000" / "045_Has Space.pat");     // the index cannot hold it
    touch(d / "Tone_000" / "046_Hash#.pat");         // Allegro reads '#' as a datafile object
    touch(d / "Tone_000" / "047_Notes.txt");
    // "033_Another_Bass" sorts before "033_Bass" and wins, although it was created later.
    touch(d / "Tone_000" / "033_Another_Bass.pat");  // same number: first name wins
    touch(d / "Drum_000" / "042_Hat.pat");
    touch(d / "Drum_000" / "035_Kick.pat");
    const std::string t = (d / "Tone_000").string() + "/";
    const std::string r = (d / "Drum_000").string() + "/";
    std::string want = "# GUS patch index for Allegro's DIGMID player, made from " +
                       d.string() + "\n";
    // Families 0-7, 32-39 and 120-127 have one patch each, which serves
    // the whole family; 40-47 has none usable and stays out.
    for (int p = 0; p < 8; ++p) want += std::to_string(p + 1) + " " + t + "000_Piano.pat\n";
    for (int p = 32; p < 40; ++p) want += std::to_string(p + 1) + " " + t + "033_Another_Bass.pat\n";
    for (int p = 120; p < 128; ++p) want += std::to_string(p + 1) + " " + t + "127_Gunshot.pat\n";
    // Drum lines keep the note number from the file name, without adding one, and come in rising
    // order although 042 was created first. Missing notes are not filled in from neighbours.
    want += "129-256 begin_multipatch default blank\n"
            "\t35 " + r + "035_Kick.pat\n"
            "\t42 " + r + "042_Hat.pat\n"
            "end_multipatch\n";
    EXPECT_EQ(gus_index_for(d.string()), want);
}

TEST_F(SoundSetup, MissingProgramTakesTheNearestOfItsFamily) {
    fs::path d = root / "fp";
    touch(d / "Tone_000" / "008_Celesta.pat");
    touch(d / "Tone_000" / "009_Glockenspiel.pat");
    touch(d / "Tone_000" / "013_Xylophone.pat");
    touch(d / "Tone_000" / "016_Organ.pat");  // the next family
    const std::string text = gus_index_for(d.string());
    const std::string t = (d / "Tone_000").string() + "/";
    // Programs count from 0 here, as in the file names. Program 12 is one away from 13 and three
    // from 9, so it takes 13. Program 15 also takes 13, although 16 is nearer, because 16 belongs
    // to the next family.
    struct { int program; const char* patch; } cases[] = {
        {8, "008_Celesta"}, {9, "009_Glockenspiel"},
        {10, "009_Glockenspiel"},   // the music box: one below
        {11, "009_Glockenspiel"},   // two below, two above: the lower
        {12, "013_Xylophone"}, {14, "013_Xylophone"}, {15, "013_Xylophone"},
        {16, "016_Organ"}, {23, "016_Organ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // The leading line break pins the number to the start of a line, so that a search for "9 "
        // cannot match inside "19 ".
        std::string line = "\n" + std::to_string(c.program + 1) + " " + t + c.patch + ".pat\n";
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("\n8 "), std::string::npos);   // family 0-7 has nothing
}

// A folder without patches and a folder that does not exist both give an empty text, which callers
// can take as "no set here".
TEST_F(SoundSetup, IndexOfFolderWithoutPatchesIsEmpty) {
    touch(root / "empty" / "readme.txt");
    EXPECT_EQ(gus_index_for((root / "empty").string()), "");
    EXPECT_EQ(gus_index_for((root / "missing").string()), "");
    // Drums alone make a set without melodic lines.
    touch(root / "drums" / "Drum_000" / "036_Kick.pat");
    std::string text = gus_index_for((root / "drums").string());
    EXPECT_NE(text.find("begin_multipatch"), std::string::npos);
    EXPECT_EQ(text.find("\n1 "), std::string::npos);
}

TEST_F(SoundSetup, SearchOrder) {
    fs::path fp = make_freepats("freepats");
    fs::path quest_dat = root / "quest" / "patches.dat";
    fs::path env_dat = root / "mine.dat";
    fs::path env_cfg_dir = root / "gus";
    fs::path env_dat_dir = root / "datdir";
    touch(env_dat);
    touch(env_cfg_dir / "default.cfg");
    touch(env_cfg_dir / "patches.dat");   // default.cfg wins
    touch(env_dat_dir / "patches.dat");
    fs::path env_layout = make_freepats("own_freepats");

    // This file is never created, yet the search must return the path unchanged.
    const std::string allegro_cfg = "/somewhere/patches.dat";  // taken as given

    // The freepats folder is there in every case, and the quest's file in all but one, so a case
    // proves that its winner beats the later choices and not merely that it is found.
    struct Case {
        const char* what;
        std::string env;
        std::string configured;
        bool quest_has_dat;
        std::string want;  // "" for none, "index" for a made index
    } cases[] = {
        {"a file in the variable", env_dat.string(), allegro_cfg, true, env_dat.string()},
        {"a folder with default.cfg", env_cfg_dir.string(), "", true, (env_cfg_dir / "default.cfg").string()},
        {"a folder with patches.dat", env_dat_dir.string(), "", true, (env_dat_dir / "patches.dat").string()},
        {"a freepats-style folder in the variable", env_layout.string(), "", true, "index"},
        {"a wrong variable falls through to the quest", (root / "nowhere").string(), "", true, quest_dat.string()},
        {"Allegro's setting before the quest", "", allegro_cfg, true, allegro_cfg},
        {"the quest's patches.dat before freepats", "", "", true, quest_dat.string()},
        {"freepats last", "", "", false, "index"},
        {"none turns the player off", "none", allegro_cfg, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The quest's file carries over from one case to the next, so it is made or removed each
        // time. Removing a file that is not there is no error.
        if (c.quest_has_dat) touch(quest_dat);
        else fs::remove(quest_dat);
        std::string why;
        PatchSearch s = search(c.env, {fp.string()});
        s.configured = c.configured;
        std::string got = find_patch_set(s, &why);
        if (c.want == "index") {
            ASSERT_EQ(fs::path(got).parent_path(), root / "cache");
            // The index must describe the folder named in the variable if there is one, and
            // otherwise the general freepats folder.
            fs::path source = c.env.empty() ? fp : fs::path(c.env);
            EXPECT_EQ(slurp(got), gus_index_for(source.string()));
        } else {
            EXPECT_EQ(got, c.want);
        }
        if (got.empty()) {
            EXPECT_EQ(why, "ENGINE_PATCHES=none");
        }
    }
}

// The two failures give different reasons: the first folder does not exist, the second exists but
// holds no patches.
TEST_F(SoundSetup, NothingFoundSaysWhy) {
    std::string why;
    EXPECT_EQ(find_patch_set(search("", {(root / "no_freepats").string()}), &why), "");
    EXPECT_NE(why.find("freepats"), std::string::npos) << why;
    touch(root / "bare" / "readme.txt");
    EXPECT_EQ(find_patch_set(search("", {(root / "bare").string()}), &why), "");
    EXPECT_NE(why.find("no GUS patches"), std::string::npos) << why;
}

TEST_F(SoundSetup, IndexGoesToTheFirstWritableFolderAndIsKeptWhenUnchanged) {
    fs::path fp = make_freepats("freepats");
    // A plain file of that name keeps the folder from being created, so the search has to move on
    // to tmp.
    touch(root / "cache");  // a file where the cache folder should be
    std::string why;
    std::string got = find_patch_set(search("", {fp.string()}), &why);
    ASSERT_EQ(fs::path(got).parent_path(), root / "tmp") << why;
    const std::string text = slurp(got);
    EXPECT_EQ(text, gus_index_for(fp.string()));

    // Same text: the same file, not rewritten.
    auto stamp = fs::last_write_time(got);
    // Sets the time back an hour, so that a rewrite would show even where file times are coarse.
    fs::last_write_time(got, stamp - std::chrono::hours(1));
    // Reads the time back, as the file system may have rounded the value just set.
    stamp = fs::last_write_time(got);
    EXPECT_EQ(find_patch_set(search("", {fp.string()}), &why), got);
    EXPECT_EQ(fs::last_write_time(got), stamp);

    // A spoilt file is made again.
    touch(got, "junk");
    EXPECT_EQ(find_patch_set(search("", {fp.string()}), &why), got);
    EXPECT_EQ(slurp(got), text);

    // No writable folder at all: no patch set.
    touch(root / "tmp2");
    PatchSearch s = search("", {fp.string()});
    s.index_dirs = {(root / "cache").string(), (root / "tmp2").string()};
    EXPECT_EQ(find_patch_set(s, &why), "");
    EXPECT_NE(why.find("writable"), std::string::npos) << why;
}

}  // namespace
