// The maker's loop: texts laid out into pages, a run started anywhere,
// scripts that say what they expect, a quest's tests in one command, and
// recordings that survive an edit to a file they never read.
#include <allegro.h>

#include <gtest/gtest.h>

#include <dirent.h>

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

std::string notes_of(const std::string& text) {
    std::string all;
    for (const TextNote& n : check_text_layout((const unsigned char*)text.data(), text.size()))
        all += "page " + std::to_string(n.page) + " line " + std::to_string(n.line) + ": " + n.message + "\n";
    return all;
}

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
    size_t pos = 0;
    std::istringstream in(source);
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words_in(line);
        if (w.empty()) { open = false; continue; }
        if (!open && w[0].size() <= 27) {
            size_t at = text.find(w[0], pos);
            ASSERT_NE(at, std::string::npos) << w[0];
            size_t in_page = at % TEXT_PAGE_CHARS;
            EXPECT_TRUE(in_page == 0 || in_page == (size_t)TEXT_LINE_CHARS) << "'" << w[0] << "' at " << at;
            pos = at;
        }
        open = true;
    }
}

TEST(TextFlow, ParagraphsPageCleanly) {
    struct Case {
        const char* what;
        std::string source;
        int pages;
        const char* warning;   // part of the one warning expected, or null
    };
    const std::string four_lines = repeat("Bats fly over the east field. ", 4);   // 30 a time: 4+ lines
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
        EXPECT_EQ(notes_of(f.text), "");
        EXPECT_EQ(f.pages, (int)split_text_pages((const unsigned char*)f.text.data(), f.text.size()).size());
        EXPECT_EQ(f.pages, c.pages) << text_layout_picture((const unsigned char*)f.text.data(), f.text.size());
        EXPECT_EQ(f.text.find('\n'), std::string::npos);
        if (c.warning) {
            ASSERT_EQ(f.warnings.size(), 1u);
            EXPECT_NE(f.warnings[0].find(c.warning), std::string::npos) << f.warnings[0];
        } else {
            EXPECT_TRUE(f.warnings.empty()) << f.warnings[0];
            // No word split, none lost, in their order.
            EXPECT_EQ(words_in(f.text), words_in(c.source));
            expect_paragraphs_start_pages(c.source, f.text);
        }
    }
    FlowedText f;
    std::string err;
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
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).size() > 4 && std::string(e->d_name).find(".txt") != std::string::npos)
            names.push_back(e->d_name);
    closedir(d);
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
        EXPECT_EQ(slurp(n), f.text);
        ToolResult c = run_tool("text check " + n);
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(c.out.find("warning"), std::string::npos) << c.out;
        EXPECT_NE(c.err.find(", 0 warning(s)"), std::string::npos) << c.err;
    }
    write_text_file("long.txt", "A " + std::string(30, 'x') + " word.");
    ToolResult r = run_tool("text flow long.txt out.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: long.txt: paragraph 1 (line 1): '" + std::string(30, 'x') + "' is longer"), std::string::npos)
        << r.err;
    EXPECT_EQ(run_tool("text check out.txt").out.find("warning"), std::string::npos);
    write_text_file("empty.txt", "\n\n");
    EXPECT_EQ(run_tool("text flow empty.txt out2.txt").status, 1);
}

// --- starting anywhere -------------------------------------------------------

TEST(StartAnywhere, RunStartsOnTheMapAndTileAndSavesAside) {
    TempDir dir;
    write_fixture_quest(".");
    std::remove("Engine.ini");
    // Saved at the start, a walk, loaded: back where it began, and nothing
    // written into the quest.
    write_text_file("save.txt", "1 F5\n3 -\n4 RIGHT\n3 -\n1 F9\n3 -\n");
    ToolResult r = run_tool("run --map Small.map --at 2,3 --script save.txt --state state.json --trace trace.json");
    ASSERT_EQ(r.status, 0) << r.err;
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
    EXPECT_NE(slurp("Save.dat"), "");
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
    for (const auto& c : cases) {
        ToolResult r = run_tool(std::string("run ") + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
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
        ToolResult r = run_command(std::string("env -u DISPLAY ") + c.env + " '" + ENGINE_GAME_PATH + "'");
        EXPECT_EQ(r.status, 1) << c.env;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.env << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
