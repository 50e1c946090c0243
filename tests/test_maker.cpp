// The maker's loop: texts laid out into pages, a run started anywhere,
// scripts that say what they expect, a quest's tests in one command, and
// recordings that survive an edit to a file they never read.
#include <allegro.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "entities/talk.h"
#include "quest/text_check.h"
#include "quest/text_flow.h"
#include "support/fixture.h"
#include "support/tool.h"

namespace {

// Puts the notes into one string with page and line in front, so that a comparison with "" prints
// the offending notes when it fails.
std::string notes_of(const std::string& text) {
    std::string all;
    for (const TextNote& n : check_text_layout((const unsigned char*)text.data(), text.size()))
        all += "page " + std::to_string(n.page) + " line " + std::to_string(n.line) + ": " + n.message + "\n";
    return all;
}

// Splits at blanks, tabs and line breaks alike. Two texts laid out differently therefore give the
// same list as long as their words and order are the same.
std::vector<std::string> words_in(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    std::string x;
    while (in >> x) w.push_back(x);
    return w;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The page each paragraph's first word lands on must be a new one.
void expect_paragraphs_start_pages(const std::string& source, const std::string& text) {
    // The search goes on from the last paragraph found, not from the start, so a first word that
    // also occurs earlier is not taken for this paragraph's.
    size_t pos = 0;
    std::istringstream in(source);
    std::string line;
    // True while inside a paragraph. A line without words closes it, and the next line with words
    // is then the first of a new one.
    bool open = false;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words_in(line);
        if (w.empty()) { open = false; continue; }
        // A first word above 27 characters is cut by the flow and could not be found whole, so
        // such a paragraph is passed over.
        if (!open && w[0].size() <= 27) {
            size_t at = text.find(w[0], pos);
            // A fatal check in a helper returns from the helper alone; the test that called it
            // goes on with its next case.
            ASSERT_NE(at, std::string::npos) << w[0];
            // The place within the page. Accepted are the page's first position and the start of
            // its second line: with pages of 84, offset 112 gives 28, line two of page 2, while
            // offset 40 would be mid-line and fail.
            size_t in_page = at % TEXT_PAGE_CHARS;
            EXPECT_TRUE(in_page == 0 || in_page == (size_t)TEXT_LINE_CHARS) << "'" << w[0] << "' at " << at;
            pos = at;
        }
        open = true;
    }
}

TEST(TextFlow, ParagraphsPageCleanly) {
    // pages is the count expected after flowing. A case with a warning must give exactly that one;
    // a case without must give none and also passes the word and paragraph checks.
    struct Case {
        const char* what;
        std::string source;
        int pages;
        const char* warning;   // part of the one warning expected, or null
    };
    const std::string four_lines = repeat("Bats fly over the east field. ", 4);   // 30 a time: 4+ lines
    // A line holds up to 27 characters of words. In the last case two 'abcdefghi' take 19 and a
    // third would need 29, so the eight fill four lines, the 27 z's make a fifth, and five lines
    // at three to a page need two pages.
    const Case cases[] = {
        {"one short line", "Hello.", 1, nullptr},
        {"line breaks inside are blanks", "Keep to\nthe road,\r\ntraveller.\n", 1, nullptr},
        {"two paragraphs, two pages", "The first.\n\nThe second.", 2, nullptr},
        {"blank lines heaped up make no blank page", "\n\nOne.\n\n\n\nTwo.\n\n\n", 2, nullptr},
        {"a fourth line takes one from the page before", four_lines, 2, nullptr},
        {"seven lines: 3 + 2 + 2", repeat("Slimes hide in the grass. ", 8), 3, nullptr},
        {"a line after a mid-sentence page", "We walked and walked and walked and\nwalked and walked and walked\nuntil\n\nnight came.", 2,
         "one line after a page that ends mid-sentence"},
        {"a word longer than a line is cut", "See " + std::string(40, 'o') + "h no.", 1,
         "is longer than a line's 27 positions"},
        {"a word of exactly 27", std::string(27, 'a') + " b", 1, nullptr},
        {"a last line of 27 ends short of a page", repeat("abcdefghi ", 8) + std::string(27, 'z'), 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowedText f;
        std::string err;
        ASSERT_TRUE(flow_text(c.source, f, err)) << err;
        // Whatever comes in, the flowed text must satisfy the layout checker, including the cases
        // that warn about their source.
        EXPECT_EQ(notes_of(f.text), "");
        // The count the flow reports is held against the splitter's own, so the two cannot drift
        // apart in what they call a page.
        EXPECT_EQ(f.pages, (int)split_text_pages((const unsigned char*)f.text.data(), f.text.size()).size());
        EXPECT_EQ(f.pages, c.pages) << text_layout_picture((const unsigned char*)f.text.data(), f.text.size());
        // Lines and pages are made with blanks alone: a line break in the source must not reach
        // the result.
        EXPECT_EQ(f.text.find('\n'), std::string::npos);
        // The word comparison is left out for these cases: a word of 41 letters is cut, so the
        // words going in and coming out differ.
        if (c.warning) {
            ASSERT_EQ(f.warnings.size(), 1u);
            EXPECT_NE(f.warnings[0].find(c.warning), std::string::npos) << f.warnings[0];
        } else {
            // The message after << is evaluated just when the check fails, and then the list has a
            // first element.
            EXPECT_TRUE(f.warnings.empty()) << f.warnings[0];
            // No word split, none lost, in their order.
            EXPECT_EQ(words_in(f.text), words_in(c.source));
            expect_paragraphs_start_pages(c.source, f.text);
        }
    }
    FlowedText f;
    std::string err;
    // Blanks, a tab and line breaks hold no words. That is a refusal with a reason, not a text of
    // no pages.
    EXPECT_FALSE(flow_text(" \n\n\t\n", f, err));
    EXPECT_NE(err.find("no words"), std::string::npos);
}

// The demo's own texts, through the tool: `text check` has nothing to say
// about what `text flow` wrote, and the build's texts are the same bytes.
TEST(TextFlow, DemoTextsThroughTheTool) {
    const std::string src = std::string(ENGINE_SOURCE_DIR) + "/demo/texts";
    std::vector<std::string> names;
    DIR* d = opendir(src.c_str());
    ASSERT_NE(d, nullptr) << src;
    // Takes names that contain .txt and have more than four characters, which also drops the
    // folder's own "." and ".." entries.
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).size() > 4 && std::string(e->d_name).find(".txt") != std::string::npos)
            names.push_back(e->d_name);
    closedir(d);
    // Guards the loop below: with an empty listing it would run no checks and still pass.
    ASSERT_GE(names.size(), 5u);
    TempDir dir;
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        ToolResult r = run_tool("text flow '" + src + "/" + n + "' " + n);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        FlowedText f;
        std::string err;
        ASSERT_TRUE(flow_text(slurp(src + "/" + n), f, err));
        // The tool must write the very bytes flow_text returns for the same source.
        EXPECT_EQ(slurp(n), f.text);
        ToolResult c = run_tool("text check " + n);
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(c.out.find("warning"), std::string::npos) << c.out;
        EXPECT_NE(c.err.find(", 0 warning(s)"), std::string::npos) << c.err;
    }
    // The word of 30 is over the 27 a line holds. The tool warns, naming paragraph and line, but
    // still writes the text and ends with 0, and checking what it wrote finds nothing more to say.
    write_text_file("long.txt", "A " + std::string(30, 'x') + " word.");
    ToolResult r = run_tool("text flow long.txt out.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: long.txt: paragraph 1 (line 1): '" + std::string(30, 'x') + "' is longer"), std::string::npos)
        << r.err;
    EXPECT_EQ(run_tool("text check out.txt").out.find("warning"), std::string::npos);
    write_text_file("empty.txt", "\n\n");
    // With no words there is no text to write: status 1, as the refusal of flow_text above.
    EXPECT_EQ(run_tool("text flow empty.txt out2.txt").status, 1);
}

// --- starting anywhere -------------------------------------------------------

TEST(StartAnywhere, RunStartsOnTheMapAndTileAndSavesAside) {
    TempDir dir;
    write_fixture_quest(".");
    // Taken away first, so that an Engine.ini found after the run could only have been written by
    // it.
    std::remove("Engine.ini");
    // Saved at the start, a walk, loaded: back where it began, and nothing
    // written into the quest.
    write_text_file("save.txt", "1 F5\n3 -\n4 RIGHT\n3 -\n1 F9\n3 -\n");
    // The saves' folder is the run's own, under TMPDIR, and gone after it.
    ASSERT_EQ(mkdir("scratch", 0700), 0);
    // Goes through the shell because TMPDIR has to be set for this one command and "$PWD" expanded
    // to the test's folder.
    ToolResult r = run_command(std::string("TMPDIR=\"$PWD/scratch\" '") + ENGINE_TOOL_PATH +
                               "' run --map Small.map --at 2,3 --script save.txt --state state.json --trace trace.json");
    ASSERT_EQ(r.status, 0) << r.err;
    // rmdir removes nothing but an empty folder, so its success shows that the run cleared up
    // after itself.
    EXPECT_EQ(run_command("rmdir scratch").status, 0) << "the run left its saves' folder behind";
    // The end position equals the start, 2 x 16 = 32, which a hero who never moved would reach
    // too. The greatest x of the trace proves that the walk took place and that F9 brought the
    // hero back.
    int furthest = 0;
    for (const nlohmann::json& pass : read_trace("trace.json")) furthest = std::max(furthest, pass["hero"]["x"].get<int>());
    EXPECT_GT(furthest, 32);
    nlohmann::json s = read_state("state.json");
    EXPECT_EQ(s["map"], "Small.map");
    EXPECT_EQ(s["hero"]["x"], 32);
    EXPECT_EQ(s["hero"]["y"], 48);
    EXPECT_EQ(slurp("Save.dat"), "");
    EXPECT_EQ(slurp("Engine.ini"), "");
    // The same script without --map saves into the quest, as before.
    ASSERT_EQ(run_tool("run --script save.txt").status, 0);
    // The counterpart of the empty Save.dat above: it shows that F5 in this script does save, so
    // the empty file there was not for want of saving.
    EXPECT_NE(slurp("Save.dat"), "");
    // No folder to make the saves' folder in: one line, status 1.
    r = run_command(std::string("TMPDIR=\"$PWD/none\" '") + ENGINE_TOOL_PATH + "' run --map Small.map --at 2,3 --script save.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("engine-tool run: cannot make a temporary folder "), std::string::npos) << r.err;
    // The name still carries its X's since no folder was made from the pattern, and the system's
    // reason follows it.
    EXPECT_NE(r.err.find("none/engine-run-saves-XXXXXX: No such file or directory"), std::string::npos) << r.err;
}

TEST(StartAnywhere, APlaceTheHeroCannotStartOnIsOneLineAndStatus1) {
    TempDir dir;
    write_fixture_quest(".");
    const struct { const char* args; const char* says; } cases[] = {
        {"--map Small.map --at 8,2", "cell (8, 2) lies outside the 8 x 6 map Small.map"},
        {"--map Start.map --at 0,0", "cell (0, 0) of Start.map has collision attribute 1: the hero cannot stand there"},
        {"--map Start.map --at 31,21", "has collision attribute 2"},
        {"--map None.map --at 1,1", "./Maps/None.map: "},
        {"--map ../Engine.prj --at 1,1", "the map name '../Engine.prj' names a file outside its folder"},
    };
    // Small.map is 8 columns wide, 0 to 7, so column 8 is the first one outside. Each refusal must
    // be a single line, counted by its one line break.
    for (const auto& c : cases) {
        ToolResult r = run_tool(std::string("run ") + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A map without a place, or a place not written as COL,ROW, is a wrong call and gives 2. The
    // cases above are well formed but name a place that cannot be used, and give 1.
    EXPECT_EQ(run_tool("run --map Small.map").status, 2);
    EXPECT_EQ(run_tool("run --map Small.map --at 2x2").status, 2);
}

// The game reads its start place from the environment; one it cannot use
// ends it with one line before any window opens.
TEST(StartAnywhere, GameRefusesABadPlaceFromTheEnvironment) {
    TempDir dir;
    write_fixture_quest(".");
    const struct { const char* env; const char* says; } cases[] = {
        {"ENGINE_START_MAP=Start.map ENGINE_START_AT=0,0", "has collision attribute 1"},
        {"ENGINE_START_MAP=Start.map", "ENGINE_START_MAP and ENGINE_START_AT go together"},
        {"ENGINE_START_MAP=Start.map ENGINE_START_AT=3", "ENGINE_START_AT=3: not COL,ROW"},
    };
    for (const auto& c : cases) {
        // DISPLAY is removed, so a game that tried to open its window first would have no X
        // display to open it on. The refusal expected here must come before that.
        ToolResult r = run_command(std::string("env -u DISPLAY ") + c.env + " '" + ENGINE_GAME_PATH + "'");
        EXPECT_EQ(r.status, 1) << c.env;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.env << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// --- scripts that say what they expect -------------------------------------

// One line, so that a summary line of the tool's output never stands
// alone in the test log.
std::string one_line(std::string s) {
    std::replace(s.begin(), s.end(), '\n', '|');
    return s;
}

TEST(ScriptExpect, NumbersAndStringsTrueAndFalse) {
    TempDir dir;
    write_fixture_quest(".");
    // The fixture starts on Start.map at tile (12, 9): pixel (192, 144).
    const struct { const char* line; bool holds; } cases[] = {
        {"expect hero.x == 192", true},   {"expect hero.x != 192", false},
        {"expect hero.x < 193", true},    {"expect hero.x < 192", false},
        {"expect hero.x <= 192", true},   {"expect hero.x <= 191", false},
        {"expect hero.x > 191", true},    {"expect hero.x > 192", false},
        {"expect hero.x >= 192", true},   {"expect hero.x >= 193", false},
        {"expect map == Start.map", true}, {"expect map == \"Small.map\"", false},
        {"expect map != Small.map", true}, {"expect map != Start.map", false},
        {"expect entities.1.text_file == Hello.txt", true},
        {"expect entities.99.hp == 1", false},   // no such entry
    };
    // Each comparison is tried at 192 and a step beside it, so taking < for <= or > for >= would
    // fail one of the pair.
    for (const auto& c : cases) {
        write_text_file("t.txt", std::string("# a comment\n") + c.line + "  # after\n1 -\n");
        ToolResult r = run_tool("run --script t.txt");
        EXPECT_EQ(r.status, c.holds ? 0 : 1) << c.line << ": " << r.err;
        if (c.holds) {
            EXPECT_EQ(r.err, "") << c.line;
        } else {
            // Cuts the field out of the line: 'expect ' is 7 characters, and the name ends at the
            // next blank, so 'expect hero.x != 192' gives 'hero.x'.
            std::string field = std::string(c.line).substr(7);
            field = field.substr(0, field.find(' '));
            EXPECT_NE(r.err.find("t.txt:2: " + std::string(c.line) + ": failed after pass 0: " + field + " is "),
                      std::string::npos) << r.err;
        }
    }
}

TEST(ScriptExpect, CheckedWhereTheyStandAndAtTheTop) {
    TempDir dir;
    write_fixture_quest(".");
    // start and load at the top; the expectation after the walk sees it,
    // the one before does not.
    write_text_file("walk.txt",
                    "start Small.map 2 2\n"
                    "expect map == Small.map\n"
                    "expect hero.x == 32\n"
                    "4 RIGHT\n"
                    "expect hero.x == 48\n"
                    "3 -\n"
                    "expect hero.x == 48\n");
    // Start column 2 is pixel 32, and four passes of RIGHT carry the hero one tile on to 48. The
    // last expectation, after three idle passes, shows that he stays there.
    ToolResult r = run_tool("run --script walk.txt --trace trace.json");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<nlohmann::json> trace = read_trace("trace.json");
    // The trace counts from 0 and the passes from 1, so pass 4 is trace[3]; this check keeps the
    // indexes below inside the list.
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[3]["hero"]["x"], 48);   // pass 4 read the fourth RIGHT
    EXPECT_LT(trace[2]["hero"]["x"].get<int>(), 48);
    // A field the state does not have, or a value its kind cannot take,
    // stops the run before it starts.
    const struct { const char* script; const char* says; } bad[] = {
        {"expect hero.gld == 1\n", "the state has no field 'hero.gld'"},
        {"expect map < 3\n", "map is a string: it takes == and !="},
        {"expect hero.gold == lots\n", "hero.gold is a number; 'lots' is not"},
        {"expect hero == 1\n", "hero is a group of fields"},
        {"1 -\nstart Small.map 2 2\n", "line 2: 'start' goes at the top"},
        {"expect hero.x =< 1\n", "'=<' is not one of"},
    };
    // The scripts are refused for what they say, not for how the run went, and the refusal is a
    // failure with status 1.
    for (const auto& b : bad) {
        write_text_file("bad.txt", b.script);
        ToolResult r2 = run_tool("run --script bad.txt");
        EXPECT_EQ(r2.status, 1) << b.script;
        EXPECT_NE(r2.err.find(b.says), std::string::npos) << b.script << ": " << r2.err;
    }
    // load: a saved game beside the script.
    ASSERT_EQ(run_tool("run --map Small.map --at 3,3 --script walk.txt").status, 2);
    // The save is made on the first pass, before a key has moved the hero, so it holds the
    // fixture's start: pixel x 192 on Start.map.
    write_text_file("tests/save.txt", "1 F5\n1 -\n");
    ASSERT_EQ(run_tool("run --quest . --script tests/save.txt").status, 0);
    // Moved out of the quest's folder and renamed, so that load can find it just when it looks
    // beside the script.
    ASSERT_EQ(std::rename("Save.dat", "tests/at-start.dat"), 0);
    write_text_file("tests/load.txt", "load at-start.dat\n1 -\nexpect hero.x == 192\nexpect map == Start.map\n");
    ToolResult l = run_tool("run --script tests/load.txt");
    EXPECT_EQ(l.status, 0) << l.err;
}

TEST(QuestTests, OneLineEachThenTheCount) {
    TempDir dir;
    write_fixture_quest("quest");
    // The hero starts at x 192, so two passes to the right are enough for this one to hold. The
    // next fails on its first line, before a pass is run, and the .md file must not be taken for a
    // test.
    write_text_file("quest/tests/a-walks.txt", "2 RIGHT\nexpect hero.x > 192\n");
    write_text_file("quest/tests/b-fails.txt", "expect hero.gold == 12345\n1 -\n");
    write_text_file("quest/tests/notes.md", "not a test\n");
    ToolResult r = run_tool("test quest");
    // One failing test makes the whole command fail, although the other passed.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ok   tests/a-walks.txt\n"), std::string::npos) << one_line(r.out);
    EXPECT_NE(r.out.find("FAIL tests/b-fails.txt (exit status 1)\n"), std::string::npos) << one_line(r.out);
    EXPECT_NE(r.out.find("tests/b-fails.txt:1: expect hero.gold == 12345: failed after pass 0: hero.gold is "),
              std::string::npos) << one_line(r.out);
    // The line break in front ties the count to the start of its own line.
    EXPECT_NE(r.out.find("\n1 passed, 1 failed\n"), std::string::npos) << one_line(r.out);
    EXPECT_EQ(r.out.find("notes.md"), std::string::npos);
    // With the failing script gone the same command must end with 0, which shows that the status
    // follows the tests.
    std::remove("quest/tests/b-fails.txt");
    r = run_tool("test quest");
    EXPECT_EQ(r.status, 0) << one_line(r.out);
    EXPECT_NE(r.out.find("\n1 passed, 0 failed\n"), std::string::npos) << one_line(r.out);
}

}  // namespace
