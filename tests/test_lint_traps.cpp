// The traps lint finds in maps whose files are all sound, and the store
// and text tools a maker writes those files with.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>

#include "quest/lint.h"
#include "quest/lint_traps.h"
#include "quest/store_text.h"
#include "quest/text_check.h"
#include "base/picture.h"
#include "base/png_support.h"
#include "support/fixture.h"
#include "support/tool.h"
#include "world/map.h"
#include "world/map_file.h"
#include "quest/tmx.h"

namespace {

// Keeps the findings whose file matches exactly and renders them with lint_text. A file with no
// findings gives an empty string, which the store test below relies on when it compares against
// "".
std::string findings_about(const std::vector<LintFinding>& found, const std::string& file) {
    std::vector<LintFinding> mine;
    for (const LintFinding& f : found)
        if (f.file == file) mine.push_back(f);
    return lint_text(mine);
}

TEST(TalkReach, OffGridCharactersAreReportedWithTheSidesAndAPlaceThatWorks) {
    // A null case is written as an empty sides string: it means no problem is expected at that
    // position.
    struct Case { int x, y; const char* sides; };   // pixel position
    const Case cases[] = {
        {96, 48, ""},                                          // on the grid: every side
        {98, 48, ""},                                          // x 2 off: still every side
        {98, 50, "below, above, from the left, from the right"}, // the old shopkeeper
    };
    for (const Case& c : cases) {
        // Positions go in as a map file stores them for characters, at twice the pixel: (98, 50)
        // is passed as (196, 100), the same pair the import and lint tests below put in their
        // maps.
        std::string p = talk_reach_problem((uint16_t)(c.x * 2), (uint16_t)(c.y * 2));
        if (!*c.sides) {
            EXPECT_EQ(p, "") << c.x << "," << c.y;
            continue;
        }
        // The opening words and the closing semicolon pin both ends of the list, so a message
        // naming one side more or one side fewer does not match.
        EXPECT_NE(p.find(std::string("talk to it ") + c.sides + ";"), std::string::npos) << p;
        EXPECT_NE(p.find("it answers from every side"), std::string::npos) << p;
    }
}

TEST(TalkReach, ImportTmxWarnsToo) {
    TempDir dir;
    MapFile m;
    m.width = 4;
    m.height = 4;
    // One record for each cell of the 4 x 4 map; the count has to follow width times height if the
    // size is changed.
    m.cells.assign(16, MapFileCell{});
    m.tileset = "Village.bmp";
    // Halved, the first character stands at pixel (98, 50), off the 16 pixel grid, and the second
    // at (96, 48), which is 6 and 3 whole tiles. The pair shows the warning and its absence in one
    // import.
    m.npcs = {{196, 100, 0, "a.txt", 0}, {192, 96, 0, "b.txt", 0}};
    std::string tmx, err;
    ASSERT_TRUE(map_to_tmx(m, tmx_tsx_name(m.tileset), tmx, err)) << err;
    write_text_file("m.tmx", tmx);
    ToolResult r = run_tool("map import-tmx m.tmx m.map");
    // A character that is hard to talk to is a warning: the import still succeeds with status 0
    // and reports it on the error stream.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: m.tmx: character 0: at pixel (98, 50)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("character 1"), std::string::npos) << r.err;
}

// The .tsx points Tiled at the quest's picture from wherever it is written.
TEST(ExportTmx, TilesetPictureIsNamedFromTheTsxFolder) {
    TempDir dir;
    TestMap m(2, 2);
    m.tileset = "Village.bmp";
    write_map("quest/Maps/A.map", m);
    write_bmp("quest/Tilesets/Village.bmp", 160, 960, BLACK);
    // The empty file is there for its folder: beside/ has to exist before the tool is asked to
    // write A.tmx into it.
    write_file("beside/keep", {});
    // tsx is the tileset file expected next to the written .tmx, and source the picture path seen
    // from that folder. From quest/Maps the picture is one folder up and down again,
    // ../Tilesets/Village.bmp; from beside/ the path has to pass through quest/ as well.
    struct Case { const char* args; const char* tsx; const char* source; };
    const Case cases[] = {
        {"map export-tmx quest/Maps/A.map quest/A.tmx", "quest/Village.tsx", "source=\"Tilesets/Village.bmp\""},
        {"map export-tmx quest/Maps/A.map beside/A.tmx", "beside/Village.tsx", "source=\"../quest/Tilesets/Village.bmp\""},
        {"map export-tmx quest/Maps/A.map quest/Maps/A.tmx", "quest/Maps/Village.tsx", "source=\"../Tilesets/Village.bmp\""},
    };
    for (const Case& c : cases) {
        ToolResult r = run_tool(c.args);
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.args;
        EXPECT_NE(slurp(c.tsx).find(c.source), std::string::npos) << c.args << ":\n" << slurp(c.tsx);
    }
    // Without the picture the export still ends with status 0 and names the path it looked for.
    // That path is built from the map's own folder, quest/Maps, then ../Tilesets, and not from the
    // folder of the .tmx.
    std::remove("quest/Tilesets/Village.bmp");
    ToolResult r = run_tool("map export-tmx quest/Maps/A.map beside/B.tmx");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the tileset picture quest/Maps/../Tilesets/Village.bmp is missing"), std::string::npos) << r.err;
}

// Gives each test below a fresh copy of the fixture quest in its own temporary folder. A test then
// adds or replaces one file and lints ".", so what is found about that file comes from the change.
class Traps : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { write_fixture_quest("."); }
};

// The ground for the warp test that follows: the untouched fixture must hold no arrival on a live
// event, or a match there could come from the fixture itself.
TEST_F(Traps, TheFixtureQuestHasNone) {
    for (const LintFinding& f : lint_quest("."))
        EXPECT_EQ(f.message.find("goes off at once"), std::string::npos) << f.message;
}

TEST_F(Traps, AWarpOntoAWarpIsAnErrorNamingBothEvents) {
    TestMap m = clean_map();
    // The fields run: cell, type, target cell, trigger, name, value. This warp stands on (2, 2)
    // and arrives on (6, 3) of Small.map.
    m.events.push_back({2, 2, Warp, 6, 3, 0, "Small.map", 0});   // Small.map's own warp cell
    // The teleport has an empty map name, and its target (2, 2) is looked up on the map it stands
    // on, as the expected message naming Extra.map shows.
    m.events.push_back({4, 4, Teleport, 2, 2, 1, "", 0});        // onto the warp above
    write_map("Maps/Extra.map", m);
    std::string found = findings_about(lint_quest("."), "Maps/Extra.map");
    // The event numbers are positions in the map's event list. They are 0 and 1 because clean_map
    // brings no events; one added there would shift both.
    EXPECT_NE(found.find("error: Maps/Extra.map: event 0 at cell (2, 2): Warp arrives on cell (6, 3) of Maps/Small.map, where event 0 (Warp) goes off at once"),
              std::string::npos) << found;
    EXPECT_NE(found.find("error: Maps/Extra.map: event 1 at cell (4, 4): Teleport arrives on cell (2, 2) of Maps/Extra.map, where event 0 (Warp)"),
              std::string::npos) << found;
}

TEST_F(Traps, ACharacterOffTheGridIsAWarning) {
    TestMap m = clean_map();
    // Stored doubled, so this is pixel (98, 50), the off-grid place of the TalkReach tests, now
    // reached through the whole quest lint.
    m.npcs.push_back({196, 100, 0, "Hello.txt", 0});
    write_map("Maps/Extra.map", m);
    write_start_file("Engine.prj", 2, 2, "Extra.map");
    std::string found = findings_about(lint_quest("."), "Maps/Extra.map");
    EXPECT_NE(found.find("warning: Maps/Extra.map: character 0: at pixel (98, 50) no hero position"), std::string::npos) << found;
}

TEST_F(Traps, AStoreWrittenAsTextGetsTheHint) {
    // Plain text under a .sto name, the mistake of a maker who types the store by hand. The
    // finding has to point at the tool that writes the binary form.
    write_text_file("Store/Shop.sto", "0 5\n1 12\n");
    std::string found = findings_about(lint_quest("."), "Store/Shop.sto");
    EXPECT_NE(found.find("stores are binary: write them with `engine-tool store`"), std::string::npos) << found;
    // A proper store under the same name must clear the finding completely, hence the comparison
    // with "" and not a search for the hint.
    write_store_file("Store/Shop.sto", {{0, 5}, {1, 8}, {2, 10}});
    found = findings_about(lint_quest("."), "Store/Shop.sto");
    EXPECT_EQ(found, "");
}

TEST_F(Traps, TextsNamedByCharactersAndSignsArePageChecked) {
    // 28 + 28 + 28 characters of a sentence, then its last two words alone.
    std::string text = std::string(27, 'a') + " " + std::string(27, 'b') + " " + std::string(27, 'c') + " " + "and more.";
    write_text_file("Texts/Sign.txt", text);
    std::string found = findings_about(lint_quest("."), "Texts/Sign.txt");
    EXPECT_NE(found.find("warning: Texts/Sign.txt: page 2 line 1: holds only 'and more.' (2 words)"), std::string::npos) << found;
    // 27 + 1 + 27 + 1 + 27 and the full stop are exactly 84 characters. The two line breaks
    // therefore fall behind a full page and open a second one that shows nothing.
    write_text_file("Texts/Sign.txt", std::string(27, 'a') + " " + std::string(27, 'b') + " " + std::string(27, 'c') + ".\n\n");
    found = findings_about(lint_quest("."), "Texts/Sign.txt");
    // Compared as a whole, so the blank page must be the sole finding about the text: a second
    // note on the same page would fail here.
    EXPECT_EQ(found, "warning: Texts/Sign.txt: page 2 line 1: is a blank page: only blanks or line breaks follow page 1, "
                     "so the box shows one more page with nothing on it\n");
}

TEST(TextCheck, LayoutTraps) {
    // A null note means the text must draw no note at all; otherwise note is a part of the message
    // expected.
    struct Case { std::string text; const char* note; };
    std::string hi84;   // one full page: seven "Hi. " a line
    // 21 times 4 characters is 84: three lines of 28, each filled to its last position. One more
    // character of whatever kind starts page 2.
    for (int i = 0; i < 21; ++i) hi84 += "Hi. ";
    // The padding places the break. After 24 blanks 'water' takes positions 24 to 28, and a line
    // ends after 27, so it shows as 'wate|r'. After 80 blanks 'wordy' takes 80 to 84, and 84 is
    // the first position of the next page. 'run.' fills 24 to 27 exactly, so nothing is cut
    // whether a blank follows or not.
    const Case cases[] = {
        {"A short text.", nullptr},
        {std::string(84, ' '), "is an empty page"},
        {"", "the text is empty"},
        // Three full lines, then only a line break, or blanks: a page of nothing.
        {hi84 + "\n", "is a blank page: only blanks or line breaks follow page 1"},
        {hi84 + "  ", "is a blank page: only blanks or line breaks follow page 1"},
        {hi84 + "\r\n \n", "is a blank page"},
        {hi84 + " .", nullptr},
        {" \n", "the text draws nothing"},
        {std::string(24, ' ') + "water is deep", "'wate|r' runs across the end of the line"},
        {std::string(24, ' ') + "run. Press", nullptr},   // ends flush: no cut
        {std::string(24, ' ') + "run.Press", nullptr},
        {std::string(80, ' ') + "wordy", "'word|y' runs across the end of the line onto the next page"},
    };
    for (const Case& c : cases) {
        std::vector<TextNote> notes = check_text_layout((const unsigned char*)c.text.data(), c.text.size());
        std::string all;
        for (const TextNote& n : notes) all += n.message + "\n";
        // With a note given, other notes beside it are let through; without one, the list must be
        // empty.
        if (!c.note) EXPECT_EQ(all, "") << "'" << c.text << "'";
        else EXPECT_NE(all.find(c.note), std::string::npos) << "'" << c.text << "': " << all;
    }
}

TEST(StoreText, RoundTripsAndNamesTheBadLine) {
    std::vector<StoreEntry> e;
    std::string err;
    // Names and plain numbers mix freely: potion, big-potion and ether become items 0, 1 and 2,
    // and 7 has no name. Comment lines, comments after an entry and blank lines add no entry,
    // which leaves four.
    ASSERT_TRUE(parse_store_text("# a shop\npotion 5\nbig-potion 12  # big\n\nether 8\n7 0\n", e, err)) << err;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[1].item, 1);
    EXPECT_EQ(e[2].item, 2);
    EXPECT_EQ(e[3].item, 7);
    std::string bytes = store_bytes(e);
    // 33 bytes for four entries is 1 + 4 x 8.
    EXPECT_EQ(bytes.size(), 33u);
    std::vector<StoreEntry> back;
    ASSERT_TRUE(read_store_bytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), back, err)) << err;
    // The text is rebuilt from the bytes, so the maker's own comments and blank lines are gone and
    // a fixed heading stands in their place. An item without a name is written as its number.
    EXPECT_EQ(store_text(back), "# ITEM PRICE\npotion 5\nbig-potion 12\nether 8\n7 0\n");
    std::vector<StoreEntry> again;
    ASSERT_TRUE(parse_store_text(store_text(back), again, err));
    // The heading is itself a comment, so the written text parses back to the same four entries
    // and the same bytes.
    EXPECT_EQ(store_bytes(again), bytes);

    const std::pair<const char*, const char*> bad[] = {
        {"potion 5\nherb 3\n", "line 2: item 'herb'"},
        {"potion\n", "line 1: 'potion' has no price"},
        {"potion 5 6\n", "line 1: '6' after the price"},
        {"potion -1\n", "line 1: price '-1'"},
        {"256 1\n", "line 1: item '256'"},
        // The names items 1 and 2 once had: an old text fails instead of
        // selling another item.
        {"potion 5\nmagic-potion 12\n", "line 2: 'magic-potion' is an old item name: item 1 (100 hit points) is now big-potion, item 2 (50 magic points) is ether"},
        {"elixir 8\n", "line 1: 'elixir' is an old item name: item 1 (100 hit points) is now big-potion, item 2 (50 magic points) is ether"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(parse_store_text(b.first, e, err)) << b.first;
        EXPECT_NE(err.find(b.second), std::string::npos) << err;
    }
    std::string sixteen;
    // The sixteenth line is the one refused, so 15 entries are the most a store text may hold.
    for (int i = 0; i < 16; ++i) sixteen += "potion 1\n";
    EXPECT_FALSE(parse_store_text(sixteen, e, err));
    EXPECT_NE(err.find("line 16"), std::string::npos) << err;
}

TEST(StoreTool, CompileAndDumpRoundTrip) {
    TempDir dir;
    write_text_file("in.txt", "potion 5\nether 8\n");
    ToolResult c = run_tool("store compile in.txt out.sto");
    ASSERT_EQ(c.status, 0) << c.err;
    ToolResult d = run_tool("store dump out.sto");
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, "# ITEM PRICE\npotion 5\nether 8\n");
    // A store that can be compiled back dumps without a word on the error stream; the next test
    // shows the other case.
    EXPECT_EQ(d.err, "");
    write_text_file("bad.txt", "potion 5\nfoo 1\n");
    ToolResult b = run_tool("store compile bad.txt x.sto");
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.err.find("bad.txt: line 2"), std::string::npos) << b.err;
}

// A store the text cannot write (an id or price out of range) dumps with
// each such line marked and why; compiling that text back fails at the
// first of them rather than writing another store.
TEST(StoreTool, DumpMarksWhatCannotBeCompiledBack) {
    TempDir dir;
    // One good entry, then three bad ones: an id past a byte, a price below 0, and an entry with
    // both faults. They are written straight as bytes because the text form would refuse them.
    write_store_file("odd.sto", {{1, 5}, {256, 10}, {2, -5}, {-1, 70000}});
    ToolResult d = run_tool("store dump odd.sto");
    ASSERT_EQ(d.status, 0) << d.err;
    // The marks tell what the game makes of the id in one byte: 256 becomes 0, the potion, and -1
    // becomes 255. The dump still succeeds, and the last entry lists both of its reasons on one
    // line.
    EXPECT_EQ(d.out,
              "# ITEM PRICE\n"
              "big-potion 5\n"
              "256 10  # compile refuses this line: item id 256 is sold as item 0 (potion) in a new inventory slot at every purchase\n"
              "ether -5  # compile refuses this line: price -5 is below 0: the game never sells this entry\n"
              "-1 70000  # compile refuses this line: item id -1 is sold as item 255, which has no effect when used, in a new inventory slot at every purchase; "
              "price 70000 is more than the 65535 gold the hero can hold: the game never sells this entry\n");
    // The count is of entries, not of reasons: the last entry has two and counts once.
    EXPECT_NE(d.err.find("odd.sto: 3 entries cannot be compiled back"), std::string::npos) << d.err;
    write_text_file("odd.txt", d.out);
    ToolResult c = run_tool("store compile odd.txt back.sto");
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.err.find("odd.txt: line 3: item '256'"), std::string::npos) << c.err;
    // slurp gives "" for a file that is not there, so a refused text must leave no store behind.
    EXPECT_EQ(slurp("back.sto"), "");
}

// A page drawn by `text pages` is what the game shows: compared with a run's
// shot of the same page at the same colour depth, every pixel the page
// paints is the shot's. Both are read at 32 bits, so no colour is rounded.
TEST(TextTool, PagesEqualTheGamesShotOfThePage) {
    TempDir dir;
    write_fixture_quest(".");
    TestMap m = clean_map();
    // The sign stands on cell (3, 2), directly above the start cell (3, 3), so the script needs no
    // walking.
    m.events.push_back({3, 2, Sign, 0, 0, 0, "Sign.txt", 0});
    write_map("Maps/Start.map", m);
    write_start_file("Engine.prj", 3, 3, "Start.map");
    // Each line is a number of passes and a key, '-' for none: Z is down on pass 3 and again on
    // pass 24, with 20 passes between them in which the page can be shot.
    write_text_file("script.txt", "2 -\n1 Z\n20 -\n1 Z\n5 -\n");
    const struct {
        const char* depth;   // "" for neither command's default
        const char* name;
    } cases[] = {{"", "default"}, {"15", "15"}, {"24", "24"}, {"32", "32"}};
    // Must come before the pictures are loaded and before makecol below, since Allegro packs
    // colours for the depth in force.
    set_color_depth(32);
    // Holds the colours of the page pictures, one list per case in the order of cases. Despite the
    // name the unpainted magenta pixels are in it too, so the lists are equally long and compare
    // pixel by pixel.
    std::vector<std::vector<int>> painted_colours;
    for (const auto& c : cases) {
        const std::string opt = *c.depth ? std::string(" --depth ") + c.depth : "";
        const std::string shot_file = std::string("shot-") + c.name + ".bmp", pages_dir = std::string("pages-") + c.name;
        ToolResult r = run_tool("run --quest . --script script.txt" + opt + " --shot page:1:" + shot_file);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        ToolResult p = run_tool("text pages --quest ." + opt + " Texts/Sign.txt " + pages_dir);
        ASSERT_EQ(p.status, 0) << c.name << ": " << p.err;
        BITMAP* shot = load_picture(shot_file.c_str());
        BITMAP* page = load_any_picture((pages_dir + "/page-1.png").c_str());
        ASSERT_NE(shot, nullptr) << c.name;
        ASSERT_NE(page, nullptr) << c.name;
        EXPECT_EQ(page->w, 320);
        EXPECT_EQ(page->h, 80);
        int painted = 0, differ = 0;
        std::vector<int> colours;
        // Magenta marks what the page leaves unpainted. Those pixels are skipped, since the shot
        // shows the map there.
        const int magenta = makecol(255, 0, 255);
        for (int y = 0; y < page->h; ++y)
            for (int x = 0; x < page->w; ++x) {
                int col = getpixel(page, x, y);
                colours.push_back(col);
                if (col == magenta) continue;
                ++painted;
                if (getpixel(shot, x, y) != col) ++differ;
            }
        // At least half of the 320 x 80 picture must be painted. Without this an all-magenta page
        // would compare nothing and pass with no difference.
        EXPECT_GT(painted, 320 * 40) << c.name;
        EXPECT_EQ(differ, 0) << c.name;
        painted_colours.push_back(colours);
        destroy_bitmap(shot);
        destroy_bitmap(page);
    }
    // The depth shows: 15 bits round the colours otherwise than 16 and 32.
    EXPECT_TRUE(painted_colours[1] != painted_colours[0]);
    EXPECT_TRUE(painted_colours[1] != painted_colours[3]);
    // The depth is global to the process: put back to 16 for the tests that run after this one.
    set_color_depth(16);
    // The sign has one page: a shot of a second is never taken.
    EXPECT_EQ(run_tool("run --quest . --script script.txt --shot page:2:none.bmp").status, 0);
    EXPECT_EQ(slurp("none.bmp"), "");
    // An unsupported depth is a wrong call, status 2, and not a failed job, status 1.
    EXPECT_EQ(run_tool("text pages --depth 8 Texts/Sign.txt x").status, 2);
}

}  // namespace
