// The quest linter: a clean quest passes, and each broken quest below, with
// one defect each, is reported with its file and what is wrong.
#include <allegro.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "quest/lint.h"
#include "support/fixture.h"
#include "support/tool.h"
#include "world/map.h"

namespace {

// Keeps the findings of severity LintError and renders them with lint_text, one line for each, so
// a test can count errors by counting newlines. An empty string means no errors, though the quest
// may still have warnings.
std::string errors_of(const std::vector<LintFinding>& found) {
    std::vector<LintFinding> errors;
    for (const LintFinding& f : found)
        if (f.severity == LintError) errors.push_back(f);
    return lint_text(errors);
}

// GoogleTest builds a new object for each test, and its folder exists before SetUp fills it with
// the fixture quest and a clean Maps/Extra.map. A test then damages one or more files and lints
// ".", so the writes and the lint have to share one working directory.
class Lint : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        write_fixture_quest(".");
        write_map("Maps/Extra.map", clean_map());
    }
};

// Baseline for the tests that demand exactly one error: they can count lines in the error text
// because the undamaged quest adds none of its own.
TEST_F(Lint, TheFixtureQuestHasNoErrors) {
    EXPECT_EQ(errors_of(lint_quest(".")), "");
}

// One broken quest. make runs on a freshly written fixture, and the resulting error must carry
// both file and message; what is a label for failure output.
struct Defect {
    const char* what;
    std::function<void()> make;
    const char* file;       // expected in the one error line
    const char* message;    // a part of it
};

// Builds Extra.map anew from clean_map() plus the edit, so edits of earlier calls do not pile up.
// It writes the map alone: a sheet that the edit names has to be written separately.
void with_extra(const std::function<void(TestMap&)>& edit) {
    TestMap m = clean_map();
    edit(m);
    write_map("Maps/Extra.map", m);
}

TEST_F(Lint, EachDefectIsTheOneErrorReported) {
    // Where there is a limit, rows step just past it: tile 600 after 599, 33 monsters against 32,
    // 16 store entries against 15, a font 80 pixels wide against 88. Column 25 lies outside
    // because clean_map() is 20 cells wide and 15 high. The short store file declares 3 entries
    // but holds 1.
    const Defect defects[] = {
        {"no start file", [] { std::remove("Engine.prj"); }, "Engine.prj", "is missing"},
        {"short start file", [] {
             // Starts from the valid file and changes its length, so the message can be checked
             // for the 81 that resize() sets.
             std::vector<uint8_t> b = read_file_bytes("Engine.prj");
             b.resize(81);
             write_file("Engine.prj", b);
         }, "Engine.prj", "is 81 bytes long"},
        {"start map missing", [] { write_start_file("Engine.prj", 1, 1, "Nowhere.map"); }, "Engine.prj", "'Maps/Nowhere.map' is missing"},
        {"start tile outside", [] { write_start_file("Engine.prj", 25, 3, "Extra.map"); }, "Engine.prj", "start tile (25, 3) lies outside"},
        {"name leaves its folder", [] { write_start_file("Engine.prj", 1, 1, "../Engine.prj"); }, "Engine.prj", "leaves the Maps folder"},
        {"truncated map", [] {
             // The cells lie at the front of the file, so losing 3 bytes at the end leaves them
             // whole and the map stops inside a later part.
             std::vector<uint8_t> b = map_bytes(clean_map());
             b.resize(b.size() - 3);
             write_file("Maps/Extra.map", b);
         }, "Maps/Extra.map", "ends inside"},
        {"event outside the map", [] { with_extra([](TestMap& m) { m.events.push_back({25, 3, Sign, 0, 0, 0, "Sign.txt", 0}); }); },
         "Maps/Extra.map", "outside"},
        {"33 entities", [] { with_extra([](TestMap& m) {
             // One past the limit of 32 that the message must name. The test still wants a single
             // error for the map, not one for each monster.
             for (int i = 0; i < 33; ++i) m.monsters.push_back({16, 16, 0, 5, 0, 1, 0, 0, 0, 1});
         }); }, "Maps/Extra.map", "32"},
        {"tileset missing", [] { with_extra([](TestMap& m) { m.tileset = "Gone.bmp"; }); }, "Maps/Extra.map", "'Tilesets/Gone.bmp' is missing"},
        {"tile past 599", [] { with_extra([](TestMap& m) { m.cell(3, 4).layer[1] = 600; }); }, "Maps/Extra.map", "cell (3, 4) layer 1: tile 600"},
        {"warp target missing", [] { with_extra([](TestMap& m) { m.events.push_back({2, 2, Warp, 1, 1, 0, "Lost.map", 0}); }); },
         "Maps/Extra.map", "'Maps/Lost.map' is missing"},
        {"arrival outside the target", [] { with_extra([](TestMap& m) { m.events.push_back({2, 2, Warp, 9, 9, 0, "Small.map", 0}); }); },
         "Maps/Extra.map", "arrival tile (9, 9) lies outside Maps/Small.map"},
        {"character kind not in the sheet", [] { with_extra([](TestMap& m) { m.npcs.push_back({64, 64, 3, "Hello.txt", 0}); }); },
         "Maps/Extra.map", "kind 3 is not in Charsets/People.bmp"},
        {"monster kind not in the sheet", [] { with_extra([](TestMap& m) { m.monsters.push_back({64, 64, 2, 5, 0, 1, 0, 0, 0, 1}); }); },
         "Maps/Extra.map", "kind 2 is not in Monstersets/Beasts.bmp"},
        {"text missing", [] { with_extra([](TestMap& m) { m.npcs.push_back({64, 64, 0, "Silent.txt", 0}); }); },
         "Maps/Extra.map", "'Texts/Silent.txt' is missing"},
        {"door at row 1", [] { with_extra([](TestMap& m) { m.events.push_back({4, 1, Door, 1, 1, 0, "Small.map", 25}); }); },
         "Maps/Extra.map", "leaves no room above the map"},
        {"fixed picture missing", [] { std::remove("Graphic/hand.bmp"); }, "Graphic/hand.bmp", "is missing"},
        {"fixed picture too small", [] { write_bmp("Graphic/Fonts/SmallFont.bmp", 80, 8, BLACK); },
         "Graphic/Fonts/SmallFont.bmp", "needs at least 88 x 8"},
        {"store count above 15", [] {
             // Item 0 at price 5 is in range, so the number of entries is what breaks the file,
             // not the content of one.
             std::vector<std::pair<int32_t, int32_t>> e(16, {0, 5});
             write_store_file("Store/Shop.sto", e);
         }, "Store/Shop.sto", "at most 15"},
        {"short store file", [] { write_store_file("Store/Shop.sto", {{0, 5}}, 3); }, "Store/Shop.sto", "ends after 1 of its 3 entries"},
        {"broken music", [] { write_file("Musics/Theme.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6}); }, "Musics/Theme.mid", "will not play"},
    };
    // The order inside the loop matters: make() removes or overwrites files, so the quest and the
    // clean Extra.map must be in place before it, and the lint comes last.
    for (const Defect& d : defects) {
        // A new folder for each row, so that what one row removes or spoils is not carried into
        // the next.
        TempDir fresh;
        write_fixture_quest(".");
        write_map("Maps/Extra.map", clean_map());
        d.make();
        std::string errors = errors_of(lint_quest("."));
        // One newline means one error. A defect that goes unreported fails here, and so does one
        // that sets off follow-on errors, such as complaints about a map that could not be read.
        // The two searches below then tie that line to the file and the message.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << d.what << ":\n" << errors;
        EXPECT_NE(errors.find(std::string("error: ") + d.file), std::string::npos) << d.what << ":\n" << errors;
        EXPECT_NE(errors.find(d.message), std::string::npos) << d.what << ":\n" << errors;
    }
}

// Counterpart of errors_of for LintWarning. Used together, the two show that a finding has the
// right severity and does not turn up under the other.
std::string warnings_of(const std::vector<LintFinding>& found) {
    std::vector<LintFinding> warnings;
    for (const LintFinding& f : found)
        if (f.severity == LintWarning) warnings.push_back(f);
    return lint_text(warnings);
}

// Bytes the game reads past are warnings; the map is still checked through.
TEST_F(Lint, BytesTheGameIgnoresAreWarningsAndTheMapIsStillChecked) {
    TestMap m = clean_map();
    // A planted error. Character records lie beyond the name fields in the file, so finding the
    // missing Silent.txt shows that reading went on past the spoiled names.
    m.npcs.push_back({64, 64, 0, "Silent.txt", 0});
    // Where the tileset name starts: 2 bytes, then 20 x 15 cells of 7 bytes, so 2 + 2100 = 2102.
    // The field is 80 bytes long. Byte 40 in it is therefore 2142 and the next field, the
    // character set name, starts at 2182, which are the offsets the warnings must give.
    const size_t tileset_at = 2 + 7 * 20 * 15;
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* warning;
    } cases[] = {
        {"bytes after a name's NUL", [&](std::vector<uint8_t>& b) { b[tileset_at + 40] = 'z'; },
         "warning: Maps/Extra.map: byte offset 2142: the tileset name has stray bytes after its NUL"},
        // (the 79 bytes kept name a character set that is not there: an error of its own)
        {"a name with no NUL", [&](std::vector<uint8_t>& b) { std::memset(&b[tileset_at + 80], 'p', 80); },
         "warning: Maps/Extra.map: byte offset 2182: the character set name has no NUL inside its 80 bytes"},
        {"bytes after the last monster", [](std::vector<uint8_t>& b) { b.insert(b.end(), 5, 0xEE); },
         "5 bytes follow the last record"},
    };
    for (const auto& c : cases) {
        TempDir fresh;
        write_fixture_quest(".");
        // The map is turned into valid bytes first and spoiled in memory, so the lambdas can index
        // fixed offsets into it.
        std::vector<uint8_t> b = map_bytes(m);
        c.spoil(b);
        write_file("Maps/Extra.map", b);
        const std::vector<LintFinding> found = lint_quest(".");
        const std::string errors = errors_of(found);
        EXPECT_NE(errors.find("error: Maps/Extra.map: character 0: text file 'Texts/Silent.txt' is missing"),
                  std::string::npos) << c.what << ":\n" << errors;
        // The spoiled bytes must be reported as warnings and not as errors too, so the words of
        // those warnings, "NUL" and "follow", may not occur in the error text.
        EXPECT_EQ(errors.find("NUL"), std::string::npos) << c.what << ":\n" << errors;
        EXPECT_EQ(errors.find("follow"), std::string::npos) << c.what << ":\n" << errors;
        EXPECT_NE(warnings_of(found).find(c.warning), std::string::npos) << c.what << ":\n" << warnings_of(found);
    }
}

// A sheet smaller than its layout still gives every cell (those outside it
// come out as squares of colour 0): only a map that uses such a cell is wrong.
TEST_F(Lint, SmallSheetsAreWarningsUntilAMapUsesWhatLiesOutside) {
    // Each row needs a warning about its sheet and, besides, either one error or none. Tiles are
    // numbered in rows of 10 and are 16 pixels square, so tile / 10 is the row and tile % 10 the
    // column, whatever the width of the picture.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* error;     // the one error, or "" for none
        const char* warning;   // a part of a warning
    } cases[] = {
        {"short tileset, tiles inside", [] {
             // 480 pixels hold 30 rows, tiles 0 to 299, so 299 is the last tile that is still
             // inside.
             write_cell_sheet("Tilesets/Half.bmp", 160, 480, 16, 16);
             with_extra([](TestMap& m) { m.tileset = "Half.bmp"; m.cell(0, 0).layer[0] = 299; });
         }, "", "warning: Tilesets/Half.bmp: is 160 x 480 pixels"},
        {"short tileset, a tile below it", [] {
             // Tile 300 opens row 30, which starts at pixel 480, just below the sheet.
             write_cell_sheet("Tilesets/Half.bmp", 160, 480, 16, 16);
             with_extra([](TestMap& m) { m.tileset = "Half.bmp"; m.cell(3, 4).layer[2] = 300; });
         }, "error: Maps/Extra.map: cell (3, 4) layer 2: tile 300 lies outside the 160 x 480 pixels of Tilesets/Half.bmp",
         "warning: Tilesets/Half.bmp"},
        {"narrow tileset, a tile right of it", [] {
             // Tile 19 is row 1, column 9, and spans pixels 144 to 159 across, while the sheet is
             // 150 wide. A tile that is cut in part counts as outside.
             write_cell_sheet("Tilesets/Narrow.bmp", 150, 960, 16, 16);
             with_extra([](TestMap& m) { m.tileset = "Narrow.bmp"; m.cell(5, 6).layer[0] = 19; });
         }, "error: Maps/Extra.map: cell (5, 6) layer 0: tile 19 lies outside", "warning: Tilesets/Narrow.bmp"},
        {"an animated tile whose last frame is below the sheet", [] {
             // 304 pixels hold 19 rows, tiles 0 to 189. Tile 165 itself fits, but its animation
             // goes on to 165 + 30 = 195, in row 19, which starts at pixel 304.
             write_cell_sheet("Tilesets/Half.bmp", 160, 304, 16, 16);
             with_extra([](TestMap& m) { m.tileset = "Half.bmp"; m.cell(1, 2).layer[1] = 165; });
         }, "error: Maps/Extra.map: cell (1, 2) layer 1: tile 165 animates through tile 195, which lies outside",
         "warning: Tilesets/Half.bmp"},
        {"empty upper layers need no tile 0", [] {
             write_cell_sheet("Tilesets/Half.bmp", 160, 304, 16, 16);
             with_extra([](TestMap& m) { m.tileset = "Half.bmp"; });
         }, "", "warning: Tilesets/Half.bmp"},
        {"an opened door's tile below the sheet", [] {
             write_cell_sheet("Tilesets/Half.bmp", 160, 480, 16, 16);
             with_extra([](TestMap& m) {
                 m.tileset = "Half.bmp";
                 // The tile of the opened door stands in the event, not in a layer, yet is held to
                 // the same rule: 305 is row 30, column 5, below the 480 pixels.
                 m.events.push_back({4, 5, Door, 1, 1, 0, "Small.map", 305});
             });
         }, "error: Maps/Extra.map: event 0 at cell (4, 5): door tile 305 lies outside", "warning: Tilesets/Half.bmp"},
        {"narrow character set, nobody on the map", [] {
             // 75 pixels hold three columns of 25. With nobody drawn from the sheet, the sprites
             // it lacks stay a warning.
             write_cell_sheet("Charsets/Thin.bmp", 75, 480, 25, 40);
             with_extra([](TestMap& m) { m.charset = "Thin.bmp"; });
         }, "", "warning: Charsets/Thin.bmp: is 75 x 480 pixels"},
        {"narrow character set, a character drawn from it", [] {
             // The same sheet, now with a character of kind 1 that needs sprites beyond the 75
             // pixels, so an error joins the warning.
             write_cell_sheet("Charsets/Thin.bmp", 75, 480, 25, 40);
             with_extra([](TestMap& m) { m.charset = "Thin.bmp"; m.npcs.push_back({64, 64, 1, "Hello.txt", 0}); });
         }, "error: Maps/Extra.map: character 0: kind 1 has sprites outside the 75 x 480 pixels of Charsets/Thin.bmp",
         "warning: Charsets/Thin.bmp"},
        {"short monster set, no monster", [] {
             write_cell_sheet("Monstersets/Low.bmp", 480, 300, 60, 60);
             with_extra([](TestMap& m) { m.monsterset = "Low.bmp"; });
         }, "", "warning: Monstersets/Low.bmp: is 480 x 300 pixels"},
        {"short monster set, a monster drawn from it", [] {
             // 300 pixels hold five rows of 60, and the monster of kind 1 has sprites outside
             // them.
             write_cell_sheet("Monstersets/Low.bmp", 480, 300, 60, 60);
             with_extra([](TestMap& m) { m.monsterset = "Low.bmp"; m.monsters.push_back({64, 64, 1, 5, 0, 1, 0, 0, 0, 1}); });
         }, "error: Maps/Extra.map: monster 0: kind 1 has sprites outside the 480 x 300 pixels of Monstersets/Low.bmp",
         "warning: Monstersets/Low.bmp"},
    };
    for (const auto& c : cases) {
        TempDir fresh;
        write_fixture_quest(".");
        write_map("Maps/Extra.map", clean_map());
        c.make();
        const std::vector<LintFinding> found = lint_quest(".");
        const std::string errors = errors_of(found), warnings = warnings_of(found);
        // The empty case needs its own branch: a search for "" succeeds in any text, so it could
        // not show that there are no errors.
        if (c.error[0]) {
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.what << ":\n" << errors;
            EXPECT_NE(errors.find(c.error), std::string::npos) << c.what << ":\n" << errors;
        } else {
            EXPECT_EQ(errors, "") << c.what;
        }
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ":\n" << warnings;
    }
}

// A door whose trigger is 1 counts as opened already and never fires: a
// warning for that trigger alone, and only on doors.
TEST_F(Lint, OnlyADoorWithTrigger1IsWarnedNeverToOpen) {
    // Doors with triggers 0 and 2, and a warp with trigger 1, share one half each of the warned
    // combination, so neither the type nor the trigger alone may bring the warning.
    struct Case { uint8_t type, trigger; bool warned; };
    const Case cases[] = {
        {Door, 0, false}, {Door, 1, true}, {Door, 2, false}, {Warp, 1, false},
    };
    for (const Case& c : cases) {
        // The casts make the values print as numbers; a uint8_t would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " trigger " << int(c.trigger));
        TempDir fresh;
        write_fixture_quest(".");
        // Row 5 leaves room above the door, which row 1 does not, so the door brings no error of
        // its own and the test can demand an empty error text.
        with_extra([&](TestMap& m) { m.events.push_back({4, 5, c.type, 1, 1, c.trigger, "Small.map", 25}); });
        const std::vector<LintFinding> found = lint_quest(".");
        EXPECT_EQ(errors_of(found), "");
        int warned = 0;
        for (const LintFinding& f : found)
            if (f.message.find("never opens") != std::string::npos) {
                ++warned;
                EXPECT_EQ(f.severity, LintWarning);
                EXPECT_EQ(f.file, "Maps/Extra.map");
                EXPECT_NE(f.place.find("(4, 5)"), std::string::npos) << f.place;
                EXPECT_EQ(f.message, "door with trigger 1 never opens");
            }
        // Counting, rather than noting that one was seen, also catches the same door being warned
        // about twice.
        EXPECT_EQ(warned, c.warned ? 1 : 0) << lint_text(found);
    }
}

TEST_F(Lint, MapsInSubFoldersAreCheckedToo) {
    TestMap m = clean_map();
    // The missing tileset gives the nested map an error to report, which shows that it was read
    // and not just listed. The finding must name it by its path from the quest folder.
    m.tileset = "Gone.bmp";
    mkdir("Maps/north", 0755);
    write_map("Maps/north/Deep.map", m);
    std::string errors = errors_of(lint_quest("."));
    EXPECT_NE(errors.find("error: Maps/north/Deep.map: tileset 'Tilesets/Gone.bmp' is missing"), std::string::npos) << errors;
}

// Lint says what the game does with a store entry: the low 8 bits of a wide
// id in a new slot at each purchase, never a sale at a price out of reach.
TEST_F(Lint, StoreEntriesOutOfRangeSayWhatTheGameDoes) {
    // An id keeps its low byte: 256 gives 0, 257 (0x101) gives 1, and -1, with all bits set, gives
    // 255. For prices, 65535 is the highest without a warning and 65536 the first with one.
    const struct {
        int32_t id, price;
        const char* warning;   // null for none
    } cases[] = {
        {2, 65535, nullptr},
        {7, 10, "entry 0: item id 7 has no effect when used"},
        {256, 10, "entry 0: item id 256 is sold as item 0 (potion) in a new inventory slot at every purchase"},
        {257, 10, "entry 0: item id 257 is sold as item 1 (big-potion) in a new inventory slot at every purchase"},
        {-1, 10, "entry 0: item id -1 is sold as item 255, which has no effect when used, in a new inventory slot at every purchase"},
        {0, -5, "entry 0: price -5 is below 0: the game never sells this entry"},
        {0, 65536, "entry 0: price 65536 is more than the 65535 gold the hero can hold: the game never sells this entry"},
    };
    // Kills give gold, so any price in range can be saved up for.
    write_text_file("Quest.ini", "[monsters]\ngold = 1\n");
    for (const auto& c : cases) {
        // Overwriting this one file is enough between rows, since a row changes nothing else in
        // the quest.
        write_store_file("Store/Shop.sto", {{c.id, c.price}});
        std::string store;
        // Joins all findings on the store file, so the comparison below fails on a second finding
        // or another severity as well as on other words. Findings on other files are left out.
        for (const LintFinding& f : lint_quest("."))
            if (f.file == "Store/Shop.sto") store += lint_text({f});
        EXPECT_EQ(store, c.warning ? std::string("warning: Store/Shop.sto: ") + c.warning + "\n" : "")
            << c.id << " " << c.price;
    }
}

// File names are bytes: UTF-8 stays as it is, any other byte is its Latin-1
// character, so the output is always JSON (the parser refuses bad UTF-8).
TEST(LintJson, NamesThatAreNotUtf8AreTheirLatin1Characters) {
    // A byte that is not part of valid UTF-8 becomes two: 0xE9 is U+00E9, written C3 A9, and 0xAF
    // gives C2 AF. The first two rows therefore read back alike. The last row checks that a quote,
    // a backslash and a control byte survive JSON escaping.
    const struct {
        const char* name;
        const char* read_back;   // UTF-8
    } cases[] = {
        {"Maps/Caf\xe9.map", "Maps/Caf\xc3\xa9.map"},
        {"Maps/Caf\xc3\xa9.map", "Maps/Caf\xc3\xa9.map"},
        {"Texts/\xf0\x9f\x99\x82.txt", "Texts/\xf0\x9f\x99\x82.txt"},
        {"Texts/\xff\xfe.txt", "Texts/\xc3\xbf\xc3\xbe.txt"},
        {"Texts/end\xc3", "Texts/end\xc3\x83"},                   // a sequence cut short
        {"Texts/\xc0\xaf", "Texts/\xc3\x80\xc2\xaf"},              // an overlong form
        {"Texts/\xed\xa0\x80", "Texts/\xc3\xad\xc2\xa0\xc2\x80"},  // a surrogate
        {"Texts/\"q\"\\\x01", "Texts/\"q\"\\\x01"},
    };
    for (const auto& c : cases) {
        // The name goes into the message as well as the file field, because both have to be
        // converted.
        const std::string text = lint_json({{LintWarning, c.name, "", std::string("names ") + c.name}});
        const nlohmann::json j = parse_state(text, c.read_back);
        // at() on a null value throws, which would end the test before the remaining rows.
        if (j.is_null()) continue;
        EXPECT_EQ(j.at(0).at("file"), c.read_back);
        EXPECT_EQ(j.at(0).at("message"), std::string("names ") + c.read_back);
    }
}

TEST_F(Lint, JsonOfALatin1FileNameIsJson) {
    std::vector<uint8_t> b = map_bytes(clean_map());
    // Cutting the map gives it an error, which brings its name into the output and sets the exit
    // status to 1.
    b.resize(b.size() - 3);
    write_file("Maps/Caf\xe9.map", b);
    ToolResult r = run_tool("lint --json .");
    EXPECT_EQ(r.status, 1);
    nlohmann::json j = parse_state(r.out, "lint --json");
    ASSERT_TRUE(j.is_array()) << r.out;
    int found = 0;
    // Each comparison adds 1 or 0, so this counts the findings that carry the UTF-8 form of the
    // name.
    for (const nlohmann::json& f : j) found += f.at("file") == "Maps/Caf\xc3\xa9.map";
    EXPECT_EQ(found, 1) << r.out;
}

TEST_F(Lint, UnknownItemsAreWarningsAndTheToolExitsByErrors) {
    // Entry 0 is a known item and entry 1 is not. The warning must name entry 1 and still leave
    // the exit status at 0.
    write_store_file("Store/Shop.sto", {{0, 5}, {7, 10}});
    ToolResult clean = run_tool("lint .");
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_NE(clean.out.find("warning: Store/Shop.sto: entry 1: item id 7 has no effect"), std::string::npos) << clean.out;

    // Done after the first run, so one quest is seen going from status 0 to 1 when an error joins
    // the warning.
    std::remove("Graphic/hand.bmp");
    ToolResult broken = run_tool("lint --json .");
    EXPECT_EQ(broken.status, 1);
    // Compared as raw text, which fixes the order of the keys and the spacing too.
    EXPECT_NE(broken.out.find("{\"severity\":\"error\",\"file\":\"Graphic/hand.bmp\",\"place\":\"\",\"message\":\"is missing\"}"),
              std::string::npos) << broken.out;
    // An unknown option has a status of its own, 2, so a caller can tell it from a quest with
    // errors.
    EXPECT_EQ(run_tool("lint --bogus").status, 2);
}

}  // namespace
