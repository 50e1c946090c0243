// Names read from data files: what each kind of bad name is told, the same
// way by the shared check, by every loader that stops the game on it and by
// lint.
#include <allegro.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/state.h"
#include "quest/lint.h"
#include "base/paths.h"
#include "support/fixture.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

namespace {

// Has no subject, so a loader can put a path or "it" in front of the same words.
const char* const OUTSIDE = "names a file outside its folder";
const char* const BACKSLASH = "uses '\\' as a folder separator: use '/'";

TEST(DataNames, EachBadNameIsToldWhatIsWrongWithIt) {
    struct Case { const char* name; const char* kind; std::string problem; } cases[] = {
        {"Village.map", "map", ""},
        {"sub/Inner.map", "map", ""},
        {"a..b", "map", ""},
        {"c:x", "map", ""},
        {"Town: north.map", "map", ""},
        {"", "map", "names no map"},
        {"", "tileset", "names no tileset"},
        {"", "character set", "names no character set"},
        {"a\\b", "map", BACKSLASH},
        {"\\abs", "tileset", BACKSLASH},
        {"..\\up", "map", BACKSLASH},
        {"/etc/passwd", "map", OUTSIDE},
        {"../x", "map", OUTSIDE},
        {"a/../../x", "map", OUTSIDE},
        {"a/..", "map", OUTSIDE},
        {"..", "map", OUTSIDE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_problem(c.name, c.kind), c.problem) << "'" << c.name << "'";
        // The yes-or-no check must agree with the text: true exactly when the problem is empty.
        EXPECT_EQ(name_is_safe(c.name), c.problem.empty()) << "'" << c.name << "'";
    }
    char out[PATH_BUFFER_SIZE];
    EXPECT_TRUE(join_data_path(out, "./Maps/", "Town:North"));
    EXPECT_STREQ(out, "./Maps/Town:North");
}

class DataNamesDeath : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        // In this style GoogleTest starts the test program again for a death check and runs the
        // test from its beginning up to that statement, so files written earlier in the body are
        // written in the child as well.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // World state is global. A map left loaded by another test would turn the "first map"
        // cases below into "later map" cases.
        reset_world();
    }
    void TearDown() override { reset_world(); }
};

TEST_F(DataNamesDeath, LoadersEndTheGameWithTheSameWordsForEachBadName) {
    struct Case {
        const char* what;
        // Wrapped in a function so that the load runs inside EXPECT_EXIT's child process and not
        // while the table is built.
        std::function<void()> load;
        // Matched anywhere in the child's error output. Escaping happens twice: four backslashes
        // in the source are two in the expression, which match a single one in the text.
        const char* message;   // a regular expression
    } cases[] = {
        {"empty map", [] { load_map(""); }, "Cannot find file: \\./Maps/ as a map: it names no map"},
        {"map with \\", [] { load_map("sub\\A.map"); },
         "as a map: it uses '\\\\' as a folder separator: use '/'"},
        {"map above", [] { load_map("../A.map"); }, "as a map: it names a file outside its folder"},
        {"empty tileset", [] { load_tileset(""); }, "Cannot use file: \\./Tilesets/ names no tileset"},
        {"tileset with \\", [] { load_tileset("a\\b.bmp"); },
         "\\./Tilesets/a\\\\b\\.bmp uses '\\\\' as a folder separator"},
        {"empty character set", [] { load_char_set(""); }, "\\./Charsets/ names no character set"},
        {"player set with \\", [] { load_player_set("a\\b.bmp"); }, "uses '\\\\' as a folder separator"},
        {"empty dialog set", [] { load_dialog_set(""); }, "names no dialog set"},
        {"empty magic set", [] { load_magic_set(""); }, "names no magic set"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.load(), ::testing::ExitedWithCode(1), c.message) << c.what;
}

// The first map's empty names are compared with the empty names before
// it, a later map's with its predecessor's: either way an empty set name
// ends the game with its loader's words. An empty music name is a silent map.
TEST_F(DataNamesDeath, AMapNamingAnEmptySetEndsTheGameOnTheFirstMapAsOnALaterOne) {
    write_plain_sets();
    write_map("Maps/Before.map", on_plain_sets(TestMap(2, 2)));
    struct Case {
        const char* what;
        void (*empty)(TestMap& m);
        // The monster set's message has no "names no ..." part, unlike the other two: its empty
        // name is told as a file that cannot be found.
        const char* message;   // a regular expression
    } cases[] = {
        {"tileset", [](TestMap& m) { m.tileset = ""; }, "Cannot use file: \\./Tilesets/ names no tileset"},
        {"character set", [](TestMap& m) { m.charset = ""; }, "Cannot use file: \\./Charsets/ names no character set"},
        {"monster set", [](TestMap& m) { m.monsterset = ""; }, "Cannot find file: \\./Monstersets/ as a monsterset"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so exactly one set name is empty and the other two stay
        // usable.
        TestMap m = on_plain_sets(TestMap(2, 2));
        c.empty(m);
        write_map("Maps/Empty.map", m);
        // The load happens in the child, so this process still has no map loaded when the next
        // case comes round.
        EXPECT_EXIT(load_map("Empty.map"), ::testing::ExitedWithCode(1), c.message) << "first map, " << c.what;
        // Both loads share one statement and therefore one child. Before.map has to load without
        // trouble there, so that Empty.map is compared with a predecessor whose set names are
        // filled in.
        EXPECT_EXIT(
            {
                load_map("Before.map");
                load_map("Empty.map");
            },
            ::testing::ExitedWithCode(1), c.message)
            << "after another map, " << c.what;
    }
    TestMap silent = on_plain_sets(TestMap(2, 2));
    silent.music = "";
    write_map("Maps/Silent.map", silent);
    // Runs in the test process itself, since this load has to return for its results to be looked
    // at.
    load_map("Silent.map");
    EXPECT_EQ(current_music, nullptr);
    EXPECT_STREQ(current_map_name, "Silent.map");
}

TEST_F(DataNamesDeath, AMapWhoseNameHoldsAColonLoads) {
    write_plain_sets();
    write_map("Maps/Town: north.map", on_plain_sets(TestMap(2, 3)));
    load_map("Town: north.map");
    // Width and height differ, so a mix-up of the two would show.
    EXPECT_EQ(map_width, 2);
    EXPECT_EQ(map_height, 3);
}

// Lint returns its findings as text instead of ending the program, so no death check is needed.
// One map carries two bad names, and both must be in the report: the first does not hide the
// second.
TEST(DataNamesLint, LintUsesTheSameWords) {
    TempDir dir;
    write_fixture_quest(".");
    TestMap m(2, 2);
    m.tileset = "";
    m.charset = "sub\\People.bmp";
    m.monsterset = "Beasts.bmp";
    write_map("Maps/Odd.map", m);
    const std::string report = lint_text(lint_quest("."));
    EXPECT_NE(report.find("names no tileset"), std::string::npos) << report;
    EXPECT_NE(report.find("character set name 'sub\\People.bmp' uses '\\' as a folder separator: use '/'"),
              std::string::npos)
        << report;
}

}  // namespace
