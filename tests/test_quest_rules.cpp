// Quest.ini and the rules it switches on: the reader's answers, and each
// rule played through engine-tool run on small quests of the fixture's sets.
#include <allegro.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "base/quest_ini.h"
#include "base/records.h"
#include "quest/lint.h"
#include "support/fixture.h"
#include "support/tool.h"

namespace {

using nlohmann::json;

// --- the reader ------------------------------------------------------------

TEST(QuestIni, EveryKeyIsRead) {
    // One text with every section, so the empty warnings list below shows that none of these keys
    // is unknown to the reader. The title line also carries a comment after its value, which must
    // be cut off together with the space before it.
    const std::string text =
        "; the demo\n"
        "[quest]\n"
        "id = village-demo\n"
        "title = The Village ; a comment\n"
        "author = Someone\n"
        "version = 1.0\n"
        "engine = 0.1\n"
        "[hero]\nhp = 30\nmp = 12\nattack = 11\ndefence = 1\ngold = 5\n"
        "[level up]\nmax_hp = 6\nmax_mp = 2\nattack = 3\ndefence = 1\n"
        "[monsters]\ntouch_damage = 2\ngold = 1\n"
        "[monster Field.bmp 2]\ntouch_damage = 4\ngold = 3\n"
        "[monster Cave.bmp 0]\ngold = 9\n"
        "[end]\nmap = Treasure.map\ntext = ending.txt\n";
    QuestSettings q;
    QuestIniNote error;
    std::vector<QuestIniNote> warnings;
    ASSERT_TRUE(parse_quest_ini(text, q, error, &warnings)) << quest_ini_message(error);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(q.present);
    EXPECT_EQ(q.id, "village-demo");
    EXPECT_EQ(q.title, "The Village");
    EXPECT_EQ(q.author, "Someone");
    EXPECT_EQ(q.version, "1.0");
    EXPECT_EQ(q.engine, "0.1");
    EXPECT_EQ(q.hp, 30); EXPECT_EQ(q.mp, 12); EXPECT_EQ(q.attack, 11); EXPECT_EQ(q.defence, 1); EXPECT_EQ(q.gold, 5);
    EXPECT_EQ(q.gain_max_hp, 6); EXPECT_EQ(q.gain_max_mp, 2); EXPECT_EQ(q.gain_attack, 3); EXPECT_EQ(q.gain_defence, 1);
    EXPECT_EQ(q.touch_damage, 2);
    EXPECT_EQ(q.kill_gold, 1);
    ASSERT_EQ(q.kinds.size(), 2u);
    EXPECT_EQ(q.kinds[0].set, "Field.bmp");
    EXPECT_EQ(q.kinds[0].kind, 2);
    EXPECT_EQ(q.kinds[0].touch_damage, 4);
    EXPECT_EQ(q.kinds[0].gold, 3);
    // -1 marks a value as not given, which keeps it apart from an explicit 0: a kind with 0 never
    // hurts, while a kind with -1 takes the general damage.
    EXPECT_EQ(q.kinds[1].touch_damage, -1) << "not given: [monsters]'s";
    EXPECT_EQ(q.end_map, "Treasure.map");
    EXPECT_EQ(q.end_text, "ending.txt");
}

TEST(QuestIni, DefaultsAreTheGameWithoutRules) {
    QuestSettings q;
    QuestIniNote error;
    // An empty text is valid and leaves each default in place. The warnings argument may be left
    // out.
    ASSERT_TRUE(parse_quest_ini("", q, error));
    EXPECT_EQ(q.title, "engine");
    EXPECT_EQ(q.hp, 999); EXPECT_EQ(q.mp, 999); EXPECT_EQ(q.attack, 10); EXPECT_EQ(q.defence, 0);
    EXPECT_EQ(q.gold, 10);
    EXPECT_EQ(q.touch_damage, 0);
    EXPECT_EQ(q.kill_gold, 0);
    EXPECT_TRUE(q.end_map.empty());
}

TEST(QuestIni, ProblemsNameTheirLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* message;   // part of it
    };
    // 'title = ' and 200 letters make 208 characters, over the limit of 197.
    const std::string long_line = "[quest]\ntitle = " + std::string(200, 'a') + "\n";
    // Lines count from 1, blank ones included, and 0 stands for a problem of the whole text, as
    // with the NUL byte. That row gives its length, 14, because a plain C string would end before
    // the NUL. An indented line after a key counts as a second value for the same key, hence
    // 'given twice'. When two lines are wrong, the first one is reported.
    const Case cases[] = {
        {"not a key", "[hero]\nhp\n", 2, "not a [section] nor a 'key = value' line"},
        {"open section", "[hero\nhp = 3\n", 1, "not a [section]"},
        {"hp 0", "[hero]\nhp = 0\n", 2, "hp: '0' is not a number from 1 to 65535"},
        {"hp too big", "[hero]\n\nhp = 65536\n", 3, "from 1 to 65535"},
        {"negative", "[monsters]\ntouch_damage = -1\n", 2, "touch_damage: '-1' is not a number from 0"},
        {"words", "[hero]\ngold = lots\n", 2, "gold: 'lots'"},
        {"given twice", "[hero]\nhp = 3\nhp = 4\n", 3, "hp: given twice in [hero]"},
        {"continued line", "[hero]\nhp = 3\n  4\n", 3, "given twice"},
        {"id with a slash", "[quest]\nid = ../x\n", 2, "id: '../x' is not 1 to 32 letters"},
        {"id too long", "[quest]\nid = " + std::string(33, 'a') + "\n", 2, "is not 1 to 32"},
        {"title with a tab", "[quest]\ntitle = a\tb\n", 2, "title: holds a character that is not printable ASCII"},
        {"title in latin-1", "[quest]\ntitle = caf\xe9\n", 2, "not printable ASCII"},
        {"engine newer", "[quest]\nengine = 99.0\n", 2, "the quest needs engine 99.0; this is engine " ENGINE_VERSION},
        {"engine not a version", "[quest]\nengine = new\n", 2, "engine: 'new' is not a version"},
        {"end map leaves", "[end]\nmap = ../Engine.prj\n", 2, "map: '../Engine.prj'"},
        {"end text absolute", "[end]\nmap = A.map\ntext = /etc/passwd\n", 3, "text: '/etc/passwd'"},
        {"text without map", "[end]\ntext = end.txt\n", 2, "names a text but no map"},
        {"kind 4", "[monster Field.bmp 4]\ngold = 1\n", 2, "KIND from 0 to 3"},
        {"no set", "[monster 2]\ngold = 1\n", 2, "[monster SET KIND]"},
        {"set leaves", "[monster ../x.bmp 1]\ngold = 1\n", 2, "the set '../x.bmp'"},
        {"line too long", long_line, 2, "longer than 197 characters"},
        {"a NUL", std::string("[hero]\nhp = 3\0\n", 14), 0, "NUL byte"},
        {"first of two", "[hero]\nhp = 0\nmp = x\n", 2, "hp:"},
    };
    for (const Case& c : cases) {
        QuestSettings q;
        q.hp = 1234;
        QuestIniNote error;
        EXPECT_FALSE(parse_quest_ini(c.text, q, error)) << c.what;
        EXPECT_EQ(error.line, c.line) << c.what << ": " << error.message;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.what << ": " << error.message;
        EXPECT_EQ(q.hp, 1234) << c.what << ": the record was touched";
    }
}

TEST(QuestIni, UnknownKeysAndSectionsAreWarnedOfAndIgnored) {
    QuestSettings q;
    QuestIniNote error;
    std::vector<QuestIniNote> warnings;
    ASSERT_TRUE(parse_quest_ini("[hero]\nhp = 5\nhealth = 9\n[weather]\nrain = 1\n", q, error, &warnings));
    EXPECT_EQ(q.hp, 5);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].line, 3);
    EXPECT_NE(warnings[0].message.find("unknown key 'health' in [hero]"), std::string::npos);
    EXPECT_EQ(warnings[1].line, 5);
    EXPECT_NE(warnings[1].message.find("unknown section [weather]"), std::string::npos);
}

TEST(QuestIni, AMissingFileIsNoRulesAndAFolderIsAnError) {
    TempDir dir;
    QuestSettings q;
    QuestIniNote error;
    // Missing is an answer of its own, not a failure: a quest without the file plays by the
    // defaults, and present stays false to tell the two apart.
    EXPECT_EQ(read_quest_ini("Quest.ini", q, error), QuestIniRead::Missing);
    EXPECT_FALSE(q.present);
    // A folder can be found under the name but not read as a file, so it must not pass for a
    // missing one, which would silently drop the rules.
    ASSERT_EQ(mkdir("Quest.ini", 0755), 0);
    EXPECT_EQ(read_quest_ini("Quest.ini", q, error), QuestIniRead::Failed);
    EXPECT_NE(error.message.find("not a regular file"), std::string::npos) << error.message;
}

// --- the rules through the runner -------------------------------------------

// The fixture quest with a map of our own: the hero starts at tile (5, 7),
// pixel (80, 112), its box 12 x 4.
class Rules : public ::testing::Test {
protected:
    TempDir dir;
    // The start file is written after the fixture so that it replaces the fixture's own. It names
    // Start.map, which doesn't exist yet: each test writes it before calling play.
    void SetUp() override {
        write_fixture_quest(".");
        write_start_file("Engine.prj", 5, 7, "Start.map");
    }
    // A map that uses the fixture's picture sets, with the same ground tile in each cell. The
    // monster set's name matters to the rules, since [monster SET KIND] is matched against it.
    TestMap map(uint8_t w, uint8_t h) {
        TestMap m(w, h);
        m.tileset = "Tiles.bmp";
        m.charset = "People.bmp";
        m.monsterset = "Beasts.bmp";
        for (TestCell& c : m.cells) c.layer[0] = 1;
        return m;
    }
    // A monster of `kind` that never moves, its 12 x 8 box at (x, y).
    static TestMonster still(uint16_t x, uint16_t y, uint8_t kind = 0, uint16_t hp = 50) {
        return {x, y, kind, hp, 0, 10, 0, 0, 0, 0};
    }
    // Runs the script in a separate process and leaves two files: the state at the end and a trace
    // with one record a pass. Both are written again by the next play, so read them before that.
    // The status is handed back unchecked because some tests expect the run to fail.
    ToolResult play(const std::string& script) {
        write_text_file("script.txt", script);
        return run_tool("run --quest . --script script.txt --state state.json --trace trace.jsonl");
    }
    // Reads the trace of the last play; index 0 is the first pass.
    std::vector<int> hp_by_pass() {
        std::vector<int> out;
        for (const json& p : read_trace("trace.jsonl")) out.push_back(p.at("hero").at("hp"));
        return out;
    }
};

TEST_F(Rules, ATouchHurtsOnceASecondAfterTheArrivalsGrace) {
    write_text_file("Quest.ini", "[hero]\nhp = 20\n[monsters]\ntouch_damage = 4\n");
    TestMap m = map(20, 15);
    // The hero's box spans x 80 to 92 and y 112 to 116, the monster's starts at x 92 and spans y
    // 110 to 118: they share an edge and no pixel.
    m.monsters.push_back(still(92, 110));   // its left edge on the hero's right edge
    write_map("Maps/Start.map", m);
    ToolResult r = play("40 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int> hp = hp_by_pass();
    ASSERT_EQ(hp.size(), 40u);
    // Collects the passes on which hp differs from the pass before, the first being compared with
    // the starting 20. With 40 passes there is room for the touches at 15 and 31; a third would
    // come at 47.
    std::vector<size_t> hurt;
    for (size_t i = 0; i < hp.size(); ++i)
        if (hp[i] != (i ? hp[i - 1] : 20)) hurt.push_back(i);
    // The arrival's 15 passes of grace, then a touch each 16th pass.
    ASSERT_EQ(hurt.size(), 2u);
    EXPECT_EQ(hurt[0], 15u);
    EXPECT_EQ(hurt[1], 31u);
    EXPECT_EQ(hp[hurt[0]], 16);
    EXPECT_EQ(hp.back(), 12);
    const json pass = read_trace("trace.jsonl")[hurt[0]];
    ASSERT_FALSE(pass.at("floating_texts").empty());
    const json& number = pass.at("floating_texts").back();
    EXPECT_EQ(number.at("text"), "4");
    EXPECT_EQ(number.at("colour"), 0);
    // The touch starts the grace again at 15, which is why the next one comes 16 passes later.
    EXPECT_EQ(pass.at("rules").at("hurt_grace"), 15);
}

TEST_F(Rules, OnlyAnEdgeOrAnOverlapIsATouch) {
    write_text_file("Quest.ini", "[hero]\nhp = 20\n[monsters]\ntouch_damage = 4\n");
    struct Case { const char* what; uint16_t x, y; bool hurts; };
    // The hero's right edge is x 92 and the bottom edge y 116. Sharing part of an edge counts, so
    // 92 hurts and 93 doesn't; at (92, 116) the boxes meet in a single point, which is not enough.
    const Case cases[] = {
        {"edge on the right", 92, 110, true},
        {"edge below", 80, 116, true},
        {"overlap", 86, 110, true},
        {"one pixel apart", 93, 110, false},
        {"corner only", 92, 116, false},
    };
    for (const Case& c : cases) {
        TestMap m = map(20, 15);
        m.monsters.push_back(still(c.x, c.y));
        write_map("Maps/Start.map", m);
        // 20 passes are enough for the touch at index 15 and too few for the one at 31.
        ToolResult r = play("20 -\n");
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(read_state("state.json").at("hero").at("hp") != 20, c.hurts) << c.what;
    }
}

TEST_F(Rules, EachKindHasItsOwnDamageAndDefenceTakesItsPart) {
    // Kind 0 of this set never hurts; kind 1 takes [monsters]'s 5 less 2 of defence.
    write_text_file("Quest.ini",
                    "[hero]\nhp = 20\ndefence = 2\n[monsters]\ntouch_damage = 5\n"
                    "[monster Beasts.bmp 0]\ntouch_damage = 0\n[monster Other.bmp 1]\ntouch_damage = 9\n");
    TestMap m = map(20, 15);
    m.monsters.push_back(still(92, 110, 0));
    write_map("Maps/Start.map", m);
    ASSERT_EQ(play("20 -\n").status, 0);
    EXPECT_EQ(read_state("state.json").at("hero").at("hp"), 20);
    // Same place, other kind, so only the rule can make the difference. 5 - 2 = 3 leaves 17; the
    // section for Other.bmp must not apply, or 9 - 2 = 7 would leave 13.
    m.monsters[0] = still(92, 110, 1);
    write_map("Maps/Start.map", m);
    ASSERT_EQ(play("20 -\n").status, 0);
    EXPECT_EQ(read_state("state.json").at("hero").at("hp"), 17);
}

TEST_F(Rules, GameOverInAMenuThenZStartsAgainWithoutASave) {
    write_text_file("Quest.ini", "[hero]\nhp = 4\n[monsters]\ntouch_damage = 4\n");
    TestMap m = map(20, 15);
    m.monsters.push_back(still(92, 110));
    write_map("Maps/Start.map", m);
    // A opens the target pointer at once; the touch comes after the grace.
    ToolResult r = play("1 A\n24 -\n1 Z\n3 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> trace = read_trace("trace.jsonl");
    ASSERT_GE(trace.size(), 26u);
    EXPECT_EQ(trace[1].at("menu_state"), 1) << "the pointer did not open";
    // The fall is searched for, not taken as a fixed index, so the test depends on the order of
    // the states: 1 for the open pointer, then 4 for game over.
    size_t over = 0;
    while (over < trace.size() && trace[over].at("menu_state") != 4) ++over;
    ASSERT_LT(over, trace.size()) << "no game over";
    EXPECT_EQ(trace[over - 1].at("menu_state"), 1) << "the pointer was not open when the hero fell";
    EXPECT_EQ(trace[over].at("hero").at("hp"), 0);
    EXPECT_EQ(trace[over + 8].at("menu_state"), 4) << "game over waits for a key";
    const json s = read_state("state.json");
    EXPECT_EQ(s.at("menu_state"), 0);
    EXPECT_EQ(s.at("hero").at("hp"), 4);
    EXPECT_EQ(s.at("hero").at("x"), 80);
    // Z and the three passes after it make 4 at most; a count kept from the first life would be
    // far higher.
    EXPECT_LE(s.at("rules").at("play_passes"), 4) << "the quest started afresh";
}

TEST_F(Rules, ZContinuesFromTheSaveWithItsPlayTimeAndAGrace) {
    write_text_file("Quest.ini", "[hero]\nhp = 4\n[monsters]\ntouch_damage = 4\n");
    TestMap m = map(20, 15);
    m.monsters.push_back(still(92, 110));
    write_map("Maps/Start.map", m);
    // F5 falls on index 5, before the first touch at 15, so the save holds the full 4 hp and a
    // play time of 6 passes. Z comes at index 25.
    ToolResult r = play("5 -\n1 F5\n19 -\n1 Z\n20 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> trace = read_trace("trace.jsonl");
    ASSERT_EQ(trace.size(), 46u);
    EXPECT_EQ(trace[24].at("menu_state"), 4) << "no game over";
    const json& back = trace[25];
    EXPECT_EQ(back.at("menu_state"), 0);
    EXPECT_EQ(back.at("hero").at("hp"), 4);
    EXPECT_EQ(back.at("rules").at("play_passes"), 6) << "the save's time";
    // The second of grace after the continue: no loop into game over.
    for (size_t i = 25; i < 40; ++i) EXPECT_EQ(trace[i].at("hero").at("hp"), 4) << "pass " << i;
    // The grace covers indexes 25 to 39, so the monster, still at the hero's side, can touch again
    // at 40 and game over shows by 41.
    EXPECT_EQ(trace[41].at("menu_state"), 4);
}

TEST_F(Rules, AKillGivesItsKindsGoldAndALevelItsGains) {
    write_text_file("Quest.ini",
                    "[hero]\nhp = 20\nmp = 6\n[level up]\nmax_hp = 5\nmax_mp = 1\nattack = 2\ndefence = 3\n"
                    "[monsters]\ngold = 3\n[monster Beasts.bmp 0]\ngold = 7\n");
    TestMap m = map(20, 15);
    // The hero starts at x 80 and steps 4 pixels right, which brings the box's right edge to 96,
    // against the monster and within reach of the swing.
    m.monsters.push_back(still(96, 112, 0, 8));   // one hit of 8..12 kills it
    write_map("Maps/Start.map", m);
    ToolResult r = play("1 RIGHT\n1 Z\n40 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const json s = read_state("state.json");
    const json& h = s.at("hero");
    EXPECT_EQ(h.at("level"), 2);
    // The starting 10 and the kind's own 7 make 17; the general 3 is replaced, not added, or it
    // would be 20.
    EXPECT_EQ(h.at("gold"), 17);
    EXPECT_EQ(h.at("max_hp"), 25);
    // A level raises max_hp from 20 to 25 but doesn't heal, so hp stays at 20. With no
    // touch_damage given, the monster can't have lowered it either.
    EXPECT_EQ(h.at("hp"), 20);
    EXPECT_EQ(h.at("max_mp"), 7);
    EXPECT_EQ(h.at("attack"), 12);
    EXPECT_EQ(h.at("defence"), 3);
    // The number floats for a while and then goes, so all passes are searched. Colour 3 sets gold
    // apart from damage to the hero, which uses 0.
    bool shown = false;
    for (const json& p : read_trace("trace.jsonl"))
        for (const json& f : p.at("floating_texts"))
            shown = shown || (f.at("text") == "+7" && f.at("colour") == 3);
    EXPECT_TRUE(shown) << "no +7 in the gold colour";
}

TEST_F(Rules, GoldStopsAtTheTopOfItsField) {
    // 65530 + 9 = 65539 doesn't fit in 16 bits and would wrap round to 3; the sum must stop at
    // 65535 instead.
    write_text_file("Quest.ini", "[hero]\ngold = 65530\n[monsters]\ngold = 9\n");
    TestMap m = map(20, 15);
    m.monsters.push_back(still(96, 112, 0, 8));
    write_map("Maps/Start.map", m);
    ASSERT_EQ(play("1 RIGHT\n1 Z\n40 -\n").status, 0);
    EXPECT_EQ(read_state("state.json").at("hero").at("gold"), 65535);
}

TEST_F(Rules, EnteringTheEndMapShowsItsTextThenTheEndAndZEndsTheGame) {
    write_text_file("Quest.ini", "[quest]\ntitle = Tiny\n[end]\nmap = Small.map\ntext = Hello.txt\n");
    TestMap m = map(20, 15);
    // The warp lies on tile (6, 7), right beside the start at (5, 7), so a short walk reaches it.
    // Small.map comes from the fixture and is also the map named under [end], so arriving there is
    // what finishes the quest.
    m.events.push_back({6, 7, Warp, 2, 2, 0, "Small.map", 0});
    write_map("Maps/Start.map", m);
    // Walk into the warp, page the text, then Z on the end screen.
    ToolResult p = play("6 RIGHT\n4 -\n1 Z\n4 -\n1 Z\n60 -\n");
    ASSERT_EQ(p.status, 0) << p.err;
    const json& s = read_state("state.json");
    EXPECT_EQ(s.at("map"), "Small.map");
    EXPECT_EQ(s.at("menu_state"), 5);
    EXPECT_EQ(s.at("rules").at("finished"), 1);
    // The script has 76 ticks, 60 of them idle after the second Z. Fewer than 30 trace records
    // mean that Z ended the run, not the end of the script.
    EXPECT_LT(read_trace("trace.jsonl").size(), 30u) << "the game went on after the end";
}

TEST_F(Rules, AQuestIniTheGameCannotUseStopsTheStartNamingTheLine) {
    write_text_file("Quest.ini", "[hero]\nhp = 3\nhp = 4\n");
    TestMap m = map(20, 15);
    write_map("Maps/Start.map", m);
    // The map itself is good, so the status of 1 comes from Quest.ini alone: a bad file stops the
    // start and isn't replaced by the defaults. The parser's message gets the file's name and line
    // put before it.
    ToolResult r = play("2 -\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Quest.ini line 3: hp: given twice in [hero]"), std::string::npos) << r.err;
}

TEST_F(Rules, LintReportsWhatTheGameRefusesAndWarnsOfUnknownKeys) {
    TestMap m = map(20, 15);
    write_map("Maps/Start.map", m);
    write_text_file("Quest.ini", "[hero]\nhealth = 3\n[end]\nmap = Gone.map\n[monster Nope.bmp 1]\ngold = 2\n");
    // Looks for one finding that matches in severity, place and part of its message; other
    // findings about the quest don't disturb the test.
    auto has = [](const std::vector<LintFinding>& f, LintSeverity s, const std::string& place, const std::string& text) {
        for (const LintFinding& x : f)
            if (x.severity == s && x.file == "Quest.ini" && x.place == place && x.message.find(text) != std::string::npos)
                return true;
        return false;
    };
    // What the reader itself notes is placed by line, while checks against the quest's other files
    // are placed by section. The missing end map is an error because the quest could never finish
    // there; a monster section for a set not in use only has no effect, so it is a warning.
    std::vector<LintFinding> f = lint_quest(".");
    EXPECT_TRUE(has(f, LintWarning, "line 2", "unknown key 'health'")) << lint_text(f);
    EXPECT_TRUE(has(f, LintError, "[end] map", "Maps/Gone.map' is missing")) << lint_text(f);
    EXPECT_TRUE(has(f, LintWarning, "[monster Nope.bmp 1]", "never applies")) << lint_text(f);
    // This replaces the whole file. A quest that needs a newer engine is refused by the reader,
    // and lint passes that refusal on as an error with its line.
    write_text_file("Quest.ini", "[quest]\nengine = 9.9\n");
    f = lint_quest(".");
    EXPECT_TRUE(has(f, LintError, "line 2", "needs engine 9.9")) << lint_text(f);
}

}  // namespace
