// Shipping a quest: the bundle archive's writer and reader, the desktop
// entry's escapes, engine-tool new and bundle, engine-play's install.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/desktop_entry.h"
#include "base/tar_archive.h"
#include "support/fixture.h"
#include "support/tool.h"

namespace {

// Checks quest shipping from the archive bytes up to an installed quest, on files in a temporary
// folder. The archive and desktop entry functions are called directly, with hand-built archives
// for entries the reader must refuse. The later tests run the programs in sequence: new makes a
// quest, bundle packs it, and engine-play installs, removes or starts it, so each step needs the
// files the one before left.
bool exists(const std::string& p) {
    struct stat st;
    // lstat() does not follow links, so a dangling symbolic link counts as existing too.
    return lstat(p.c_str(), &st) == 0;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A one-entry ustar archive, gzipped, of any type and name: what a hostile
// archive may hold.
void write_raw_archive(const std::string& path, const std::string& name, char type, const std::string& data = "",
                       const std::string& link = "") {
    // One 512-byte header block, zeroed so that short names end in a NUL and unset fields stay
    // empty.
    char h[512] = {};
    // The name field holds 100 bytes and the prefix field is not filled, so a longer name would be
    // cut.
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 100));
    std::snprintf(h + 100, 8, "%07o", 0644);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    std::snprintf(h + 124, 12, "%011o", (unsigned)data.size());
    std::snprintf(h + 136, 12, "%011o", 0);
    h[156] = type;
    std::memcpy(h + 157, link.data(), std::min<size_t>(link.size(), 100));
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    // The checksum counts its own eight bytes as spaces, so they are filled before summing. The
    // six digits and NUL written afterwards cover seven of them, and the last stays a space.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    // Unsigned, so that bytes above 127 add to the sum instead of lowering it.
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    std::string all(h, 512);
    // Data is padded to whole blocks: 3 bytes get 509 zeros, and the outer % 512 keeps empty data
    // from gaining a block. Two zero blocks end the archive.
    all += data + std::string((512 - data.size() % 512) % 512, '\0') + std::string(1024, '\0');
    gzFile f = gzopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_NE(f, nullptr);
    gzwrite(f, all.data(), (unsigned)all.size());
    gzclose(f);
}

TEST(TarArchive, NamesThatCouldLeaveTheFolderAreRefused) {
    struct Case { const char* name; const char* problem; };
    // An empty problem means the name is accepted. "..x" passes because only a whole part equal to
    // ".." climbs out of a folder.
    const Case cases[] = {
        {"Maps/Start.map", ""},
        {"a/b/c.txt", ""},
        {"..x", ""},
        {"", "an empty name"},
        {"/etc/passwd", "an absolute path"},
        {"..", "a '..' in its path"},
        {"Maps/../../x", "a '..' in its path"},
        {"Maps//x", "an empty or '.' part in its path"},
        {"./x", "an empty or '.' part in its path"},
        {"a\\..\\b", "a backslash in its name"},
        {"a\nb", "a control character in its name"},
    };
    for (const Case& c : cases) EXPECT_EQ(tar_name_problem(c.name), c.problem) << c.name;
}

TEST(TarArchive, WrittenAndReadBackTheSameAndTheSameBytesEachTime) {
    TempDir dir;
    // 90 + 1 + 60 is 151 characters, over the 100 of the name field. Split at the slash, both
    // halves fit.
    const std::string long_name = std::string(90, 'd') + "/" + std::string(60, 'f');   // needs the prefix field
    std::vector<TarEntry> in = {
        {"Maps/Start.map", false, bytes_of(std::string(700, 'm'))},
        {"Maps", true, {}},
        {"Quest.ini", false, bytes_of("[quest]\n")},
        {long_name, false, bytes_of("x")},
        {"empty", false, {}},
    };
    std::string err;
    ASSERT_TRUE(write_tar_gz("a.tar.gz", in, err)) << err;
    std::reverse(in.begin(), in.end());
    ASSERT_TRUE(write_tar_gz("b.tar.gz", in, err)) << err;
    EXPECT_EQ(read_file_bytes("a.tar.gz"), read_file_bytes("b.tar.gz")) << "the order given changes nothing";
    // gzip's header: no name flag, a zero time.
    const std::vector<uint8_t> gz = read_file_bytes("a.tar.gz");
    ASSERT_GE(gz.size(), 10u);
    EXPECT_EQ(gz[3], 0);
    EXPECT_EQ(gz[4] | gz[5] | gz[6] | gz[7], 0);

    std::vector<TarEntry> out;
    ASSERT_TRUE(read_tar_gz("a.tar.gz", out, err)) << err;
    std::vector<std::string> names;
    for (const TarEntry& e : out) names.push_back(e.name);
    // Entries come back sorted by byte value, whatever order they went in: capitals first, then
    // the long name's 'd' before the 'e' of "empty". The indexes below rely on this order.
    EXPECT_EQ(names, (std::vector<std::string>{"Maps", "Maps/Start.map", "Quest.ini", long_name, "empty"}));
    EXPECT_TRUE(out[0].folder);
    // 700 bytes fill two blocks, so the reader has to drop 324 bytes of padding.
    EXPECT_EQ(out[1].data.size(), 700u);
    EXPECT_EQ(out[3].data, bytes_of("x"));
}

TEST(TarArchive, TheReaderRefusesLinksSpecialFilesAndEscapes) {
    TempDir dir;
    struct Case { const char* name; char type; const char* link; const char* said; };
    const Case cases[] = {
        {"Texts/passwd", '2', "/etc/passwd", "a symbolic link"},
        {"Texts/hard", '1', "Quest.ini", "a hard link"},
        {"Maps/pipe", '6', "", "a FIFO"},
        {"dev", '3', "", "a device"},
        {"././@PaxHeader", 'x', "", "an entry of a kind a bundle never holds"},
        {"../../escaped", '0', "", "a '..' in its path"},
        {"/tmp/absolute", '0', "", "an absolute path"},
    };
    for (const Case& c : cases) {
        // Only the regular files, type '0', carry data; links and special files have size 0.
        write_raw_archive("bad.tar.gz", c.name, c.type, c.type == '0' ? "bad" : "", c.link);
        std::vector<TarEntry> out;
        std::string err;
        EXPECT_FALSE(read_tar_gz("bad.tar.gz", out, err)) << c.name;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
        // A refusal hands back no entries at all, not those read so far.
        EXPECT_TRUE(out.empty());
    }
    // The first four of a gzip header's ten bytes, so the stream ends inside its own header.
    write_file("cut.tar.gz", std::vector<uint8_t>{0x1f, 0x8b, 8, 0});
    std::vector<TarEntry> out;
    std::string err;
    EXPECT_FALSE(read_tar_gz("cut.tar.gz", out, err));
}

TEST(DesktopEntry, TitlesStayNamesAndPathsStayOneArgument) {
    struct Case { const char* in; const char* string; const char* argument; };
    // An argument is escaped twice: quoting puts a backslash before a quote, backtick, dollar or
    // backslash, then the string escape doubles every backslash. So a\b becomes a\\b, then a\\\\b.
    // A percent sign is doubled because Exec uses it for field codes. A leading space needs \s
    // only in the plain string, since in the argument the quote comes first.
    const Case cases[] = {
        {"The Quest", "The Quest", "\"The Quest\""},
        {" lead", "\\slead", "\" lead\""},
        {"a\\b", "a\\\\b", "\"a\\\\\\\\b\""},
        {"a\nb\tc", "a\\nb\\tc", "\"a\\nb\\tc\""},
        {"q\"; rm -rf ~", "q\"; rm -rf ~", "\"q\\\\\"; rm -rf ~\""},
        {"$HOME `id` 100%", "$HOME `id` 100%", "\"\\\\$HOME \\\\`id\\\\` 100%%\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop_string(c.in), c.string) << c.in;
        EXPECT_EQ(desktop_exec_argument(c.in), c.argument) << c.in;
    }
}

TEST(NewQuest, TheIdComesFromTheTitleAndTheQuestLintsClean) {
    TempDir dir;
    struct Case { const char* title; const char* id; };
    // Letters are lowered, and each run of other characters becomes one hyphen, with none at the
    // ends. A title that leaves nothing gives "quest", and the long one stops at 32 characters,
    // just after "longer".
    const Case cases[] = {
        {"The Lantern Keeper", "the-lantern-keeper"},
        {"  Ann & Bo:  Quest! 2 ", "ann-bo-quest-2"},
        {"!!!", "quest"},
        {"A very long title that is longer than thirty-two", "a-very-long-title-that-is-longer"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string d = "q" + std::to_string(n++);
        ToolResult r = run_tool("new " + d + " --title '" + c.title + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        // The newlines on both sides make the whole line match, so an id that merely starts the
        // same fails.
        EXPECT_NE(slurp(d + "/Quest.ini").find(std::string("\nid = ") + c.id + "\n"), std::string::npos) << c.title;
    }
    ToolResult lint = run_tool("lint q0");
    EXPECT_EQ(lint.status, 0);
    // Both streams are joined, so a stray message on either one fails the test.
    EXPECT_EQ(lint.out + lint.err, "0 error(s), 0 warning(s)\n");
}

TEST(NewQuest, AFolderInUseOrATitleQuestIniCannotKeepIsRefused) {
    TempDir dir;
    ASSERT_EQ(mkdir("full", 0755), 0);
    write_text_file("full/keep.txt", "mine");
    ToolResult r = run_tool("new full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("full exists and is not empty"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("full/Quest.ini"));
    r = run_tool("new t --title 'Cut ; here'");
    EXPECT_EQ(r.status, 1);
    // The title is refused before the folder is made.
    EXPECT_FALSE(exists("t"));
    EXPECT_EQ(mkdir("empty", 0755), 0);
    EXPECT_EQ(run_tool("new empty").status, 0) << "an empty folder is fine";
}

TEST(Bundle, DataOnlyTheSameBytesAndLintErrorsStopIt) {
    TempDir dir;
    ASSERT_EQ(run_tool("new q --title 'Bundle Test'").status, 0);
    // Gives the quest a tests folder and a settings file, which the bundle has to leave out.
    ASSERT_EQ(mkdir("q/tests", 0755), 0);
    write_text_file("q/tests/walk.txt", "15 -\n");
    write_settings_file("q/Engine.ini", 0, 1);
    ToolResult r = run_tool("bundle q a.tar.gz");
    ASSERT_EQ(r.status, 0) << r.err;
    // The trailing slash must not reach the entry names, or the bytes would differ.
    ASSERT_EQ(run_tool("bundle q/ b.tar.gz").status, 0);
    EXPECT_EQ(read_file_bytes("a.tar.gz"), read_file_bytes("b.tar.gz"));
    std::vector<TarEntry> entries;
    std::string err;
    ASSERT_TRUE(read_tar_gz("a.tar.gz", entries, err)) << err;
    bool icon = false;
    for (const TarEntry& e : entries) {
        // rfind() from position 0 can only match at the start, so this tests for a prefix.
        EXPECT_TRUE(e.name.rfind("source", 0) != 0 && e.name.rfind("tests", 0) != 0 && e.name != "README.md" &&
                    e.name != "Engine.ini")
            << e.name;
        icon |= e.name == "Icon.png";
    }
    EXPECT_TRUE(icon);

    // Graphic/Icon.bmp is the icon as it is, when large enough.
    write_bmp("q/Graphic/Icon.bmp", 16, 16, Rgb{1, 2, 3});
    r = run_tool("bundle q small.tar.gz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Graphic/Icon.bmp is 16 x 16"), std::string::npos) << r.err;
    write_bmp("q/Graphic/Icon.bmp", 48, 50, Rgb{1, 2, 3});
    ASSERT_EQ(run_tool("bundle q own.tar.gz").status, 0);
    ASSERT_TRUE(read_tar_gz("own.tar.gz", entries, err)) << err;
    for (const TarEntry& e : entries)
        if (e.name == "Icon.png") {
            // A PNG has an 8-byte signature, then the IHDR chunk's length and type, then width at
            // bytes 16 to 19 and height at 20 to 23, high byte first. Values under 256 sit in
            // bytes 19 and 23, and the two differ so a swap would show.
            ASSERT_GE(e.data.size(), 24u);
            EXPECT_EQ(e.data[19], 48) << "the width";
            EXPECT_EQ(e.data[23], 50) << "the height";
        }

    // A bundle refused leaves no file.
    std::remove("q/Texts/sign.txt");
    r = run_tool("bundle q c.tar.gz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("lint error"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("c.tar.gz"));
}

TEST(EnginePlay, InstallsABundleAndRefusesAHostileOneWhole) {
    TempDir dir;
    const std::string home = dir.path() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    // env -i empties the environment, so nothing but this HOME decides where the quest is
    // installed, and the user's own folders stay out of it.
    const std::string play = std::string("env -i HOME='") + home + "' " + ENGINE_PLAY_PATH;
    ASSERT_EQ(run_tool("new q --title 'Install Test'").status, 0);
    ASSERT_EQ(run_tool("bundle q q.tar.gz").status, 0);
    ToolResult r = run_command(play + " --install q.tar.gz");
    ASSERT_EQ(r.status, 0) << r.err;
    // The folder is named by the id made from the title: "Install Test" gives install-test.
    const std::string quest = home + "/.local/share/engine/quests/install-test";
    EXPECT_TRUE(exists(quest + "/Maps/Start.map"));
    EXPECT_NE(slurp(home + "/.local/share/applications/engine-quest-install-test.desktop").find("\nName=Install Test\n"),
              std::string::npos);

    write_raw_archive("evil.tar.gz", "../../outside", '0', "bad");
    r = run_command(play + " --install evil.tar.gz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("outside"));
    // Where "../../outside" would land if unpacked from the quests folder: up past quests and
    // engine, into share.
    EXPECT_FALSE(exists(home + "/.local/share/outside"));

    r = run_command(play + " --remove install-test");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(quest));
    // --remove takes an id, not a path, so it cannot be pointed at a folder elsewhere.
    EXPECT_EQ(run_command(play + " --remove '../x'").status, 1);
}

// A maker's launch: engine-play hands --map/--at and --watch to the game,
// which checks them before any window opens (so no display is needed here).
TEST(EnginePlay, PassesAStartPlaceAndWatchingToTheGame) {
    TempDir dir;
    const std::string home = dir.path() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(run_tool("new q --title 'Start Test'").status, 0);
    // Ends before the program's name, so that a case can add its own variable after env -i has
    // cleared the rest.
    const std::string play = std::string("env -i HOME='") + home + "' ";
    struct Case {
        const char* env;
        const char* args;
        int status;
        const char* said;
    };
    // Status 2 goes with options that are wrong as written, 1 with a well-formed start that is
    // turned down. Some messages name ENGINE_ variables although the case gave an option, which
    // shows that the option was passed on.
    const Case cases[] = {
        {"", "--map Nowhere.map --at 1,1", 1, "engine: cannot start on Nowhere.map at 1,1"},
        {"", "--map Start.map --at 300,1", 1, "ENGINE_START_AT=300,1"},
        {"ENGINE_RECORD=play.rec ", "--watch", 1, "ENGINE_WATCH and ENGINE_RECORD do not mix"},
        {"", "--map Start.map", 2, "--map and --at go together"},
        {"", "--look", 2, "unknown or incomplete option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolResult r = run_command(play + c.env + ENGINE_PLAY_PATH + " q " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // The refused recording must not leave a file in the quest.
    EXPECT_FALSE(exists("q/play.rec"));
}

}  // namespace
