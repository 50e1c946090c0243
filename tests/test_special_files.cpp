// Files that are not regular files where the game and the tools read or
// write: a FIFO, a device or a folder in place of a data file is a missing
// file, and never holds anything up. Every run here is bounded by
// `timeout`, so a reader that waits fails the test instead of hanging it.
#include <allegro.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/file_read.h"
#include "base/records.h"
#include "entities/talk.h"
#include "support/fixture.h"
#include "support/tool.h"

namespace {

// 124 is timeout's status for a command it had to stop.
constexpr int TIMED_OUT = 124;

ToolResult bounded_tool(const std::string& args) {
    return run_command(std::string("timeout -k 5 20 '") + ENGINE_TOOL_PATH + "' " + args);
}

// Replaces `path` with a FIFO nobody writes to.
void make_fifo(const std::string& path) {
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// Start.map with a sign and a shop in the cells above and below the start
// tile (12, 9), so Z reads the sign and, facing down, enters the shop.
void write_event_map() {
    TestMap m(20, 15);
    m.tileset = "Tiles.bmp";
    m.charset = "People.bmp";
    m.monsterset = "Beasts.bmp";
    m.music = "Theme.mid";
    for (TestCell& c : m.cells) c.layer[0] = 1;
    m.events = {{12, 8, Sign, 0, 0, 0, "Sign.txt", 0}};
    write_map("Maps/Start.map", m);
}

class SpecialFiles : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { write_fixture_quest("."); }
};

TEST_F(SpecialFiles, AFifoForADataFileIsAMissingFileInTheGame) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string script;   // run --script
        std::string extra;    // more arguments
        int status;
        const char* message;  // in the error output, "" for none
    } cases[] = {
        {"Engine.prj", [] { make_fifo("Engine.prj"); }, "1 -\n", "", 1, "File Engine.prj not found"},
        {"Engine.ini", [] { make_fifo("Engine.ini"); }, "1 -\n", "", 0, ""},
        {"the first map", [] { make_fifo("Maps/Start.map"); }, "1 -\n", "", 1, "Cannot find file: ./Maps/Start.map"},
        {"a tileset", [] { make_fifo("Tilesets/Tiles.bmp"); }, "1 -\n", "", 1, "Tilesets/Tiles.bmp is missing"},
        {"the music", [] { make_fifo("Musics/Theme.mid"); }, "1 -\n", "", 0, ""},
        {"a sign's text", [] { write_event_map(); make_fifo("Texts/Sign.txt"); }, "2 UP\n2 Z\n4 -\n", "", 0, ""},
        {"Save.dat on F9", [] { make_fifo("Save.dat"); }, "1 F9\n2 -\n", "", 0, "Save.dat is not a regular file"},
        {"--load", [] { make_fifo("kept.dat"); }, "1 -\n", "--load kept.dat", 1, "cannot load"},
        {"--script", [] { make_fifo("script.fifo"); }, "", "--script script.fifo", 1, "cannot read script"},
        {"--replay", [] { make_fifo("play.rec"); }, "", "--replay play.rec", 1, "play.rec: is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_fixture_quest(".");
        c.setup();
        std::string args = "run --quest . " + c.extra;
        if (!c.script.empty()) {
            write_text_file("script.txt", c.script);
            args += " --script script.txt";
        }
        ToolResult r = bounded_tool(args);
        EXPECT_NE(r.status, TIMED_OUT) << "the run waited on the FIFO";
        if (r.status != TIMED_OUT) {
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        for (const char* f : {"Engine.prj", "Engine.ini", "Maps/Start.map", "Tilesets/Tiles.bmp", "Musics/Theme.mid",
                              "Texts/Sign.txt", "Save.dat", "kept.dat", "script.fifo", "play.rec"})
            std::remove(f);
    }
}

TEST_F(SpecialFiles, AFifoNamedToAToolIsRefusedAtOnce) {
    struct Case {
        const char* args;
        const char* fifo;
        int status;
        const char* message;
    } cases[] = {
        {"lint .", "Graphic/hand.bmp", 1, "Graphic/hand.bmp"},
        {"lint .", "Musics/Theme.mid", 1, "Musics/Theme.mid"},
        {"lint .", "Texts/Hello.txt", 1, "Texts/Hello.txt"},
        {"lint .", "Maps/Small.map", 1, "Small.map"},
        {"save dump in.fifo", "in.fifo", 1, "cannot read in.fifo: is not a regular file"},
        {"text check in.fifo", "in.fifo", 1, "cannot read in.fifo: is not a regular file"},
        {"store dump in.fifo", "in.fifo", 1, "cannot read in.fifo: is not a regular file"},
        {"map dump in.fifo", "in.fifo", 1, "cannot read in.fifo: is not a regular file"},
        {"map import-tmx in.fifo out.map", "in.fifo", 1, "cannot read in.fifo: is not a regular file"},
        {"replay-to-script in.fifo", "in.fifo", 1, "in.fifo: is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " with " + c.fifo + " a FIFO");
        write_fixture_quest(".");
        make_fifo(c.fifo);
        ToolResult r = bounded_tool(c.args);
        std::remove(c.fifo);
        EXPECT_NE(r.status, TIMED_OUT) << "the tool waited on the FIFO";
        if (r.status != TIMED_OUT) {
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        }
    }
}

TEST_F(SpecialFiles, AFolderNamedToAToolIsACannotRead) {
    ASSERT_EQ(mkdir("folder", 0755), 0);
    for (const char* args : {"text check folder", "text pages folder out", "store dump folder", "store compile folder out.sto",
                             "map dump folder", "map export-tmx folder out.tmx", "run --quest . --script folder"}) {
        SCOPED_TRACE(args);
        ToolResult r = bounded_tool(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot read "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("folder: is not a regular file"), std::string::npos) << r.err;
    }
}

// The shared open itself: in-process, with a writer-less FIFO that a
// blocking open would wait on for ever. alarm() ends a process that waits.
TEST_F(SpecialFiles, TheSharedOpenRefusesWhatIsNotARegularFile) {
    make_fifo("pipe");
    alarm(30);
    struct Case { const char* path; int err; } cases[] = {{"pipe", EINVAL}, {"/dev/null", EINVAL}, {".", EISDIR},
                                                          {"absent", ENOENT}};
    for (const Case& c : cases) {
        std::string why;
        errno = 0;
        EXPECT_EQ(open_regular_file(c.path, &why), -1) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
        EXPECT_FALSE(why.empty()) << c.path;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(read_whole_file(c.path, 100, bytes, &why)) << c.path;
    }
    alarm(0);
    write_text_file("plain", "abc");
    const int fd = open_regular_file("plain");
    ASSERT_GE(fd, 0);
    char buf[4];
    EXPECT_EQ(read(fd, buf, sizeof buf), 3);   // blocking reads again
    close(fd);
}

// The outputs of every tool, each named by OUT in its command line. The
// inputs (a store text, a Tiled map, a recording) are made first.
struct Output {
    const char* command;
};
const Output OUTPUTS[] = {
    {"store compile shop.txt OUT"},
    {"map import-tmx start.tmx OUT"},
    {"map export-tmx Maps/Start.map OUT"},
    {"map render Maps/Start.map Tilesets/Tiles.bmp OUT"},
    {"run --quest . --state OUT"},
    {"run --quest . --trace OUT"},
    {"run --quest . --shot 1:OUT"},
    {"run --quest . --shot end:OUT"},
    {"run --quest . --record OUT"},
    {"replay-to-script play.rec OUT"},
    {"render-map --quest . Start.map OUT"},
    {"scale --filter double Tilesets/Tiles.bmp OUT"},
};

std::string with_out(const char* command, const std::string& out) {
    std::string c = command;
    return c.replace(c.find("OUT"), 3, out);
}

void make_inputs() {
    write_fixture_quest(".");
    write_text_file("shop.txt", "potion 10\n");
    ASSERT_EQ(run_tool("map export-tmx Maps/Start.map start.tmx").status, 0);
    ASSERT_EQ(run_tool("run --quest . --record play.rec").status, 0);
}

// Names of the folder's entries that start with `prefix`.
std::vector<std::string> entries_starting(const std::string& prefix) {
    std::vector<std::string> names;
    ToolResult r = run_command("ls -a");
    size_t at = 0;
    while (at < r.out.size()) {
        size_t end = r.out.find('\n', at);
        std::string name = r.out.substr(at, end - at);
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    return names;
}

TEST_F(SpecialFiles, AnOutputThatCannotBeWrittenEndsWithStatusOneNamingIt) {
    make_inputs();
    // A full disk, by a link to the full device: the link is written
    // through, the device is never replaced.
    ASSERT_EQ(symlink("/dev/full", "full"), 0);
    std::vector<std::pair<std::string, std::string>> commands;   // the command, the file it names
    for (const Output& o : OUTPUTS) commands.push_back({with_out(o.command, "full"), "full"});
    ASSERT_EQ(mkdir("pages", 0755), 0);
    ASSERT_EQ(symlink("/dev/full", "pages/page-1.png"), 0);
    commands.push_back({"text pages Texts/Sign.txt pages", "pages/page-1.png"});
    for (const auto& c : commands) {
        SCOPED_TRACE(c.first);
        ToolResult r = bounded_tool(c.first);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.second + ": No space left on device"), std::string::npos) << r.err;
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(lstat("full", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(entries_starting("full.").empty());
}

TEST_F(SpecialFiles, AFifoOutputIsWrittenIntoAndNeverReplaced) {
    make_inputs();
    for (const Output& o : OUTPUTS) {
        SCOPED_TRACE(o.command);
        make_fifo("pipe");
        // A reader takes what the tool writes into the FIFO. The reader may
        // not have reached its open when the tool starts (a busy machine):
        // the tool then refuses at once, and is tried again.
        const std::string tool = "timeout -k 5 20 '" + std::string(ENGINE_TOOL_PATH) + "' " + with_out(o.command, "pipe");
        ToolResult r = run_command("timeout 20 cat pipe > got & for try in $(seq 100); do " + tool +
                                   " 2>err; status=$?; grep -q 'nobody reads the FIFO' err || break; sleep 0.05; done;"
                                   " cat err >&2; rm -f err; wait; exit $status");
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(lstat("pipe", &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
        EXPECT_FALSE(slurp("got").empty()) << "nothing came through the FIFO";
        std::remove("pipe");
        std::remove("got");
    }
    // Nobody reading: refused at once.
    make_fifo("pipe");
    ToolResult r = bounded_tool("store compile shop.txt pipe");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write pipe: nobody reads the FIFO"), std::string::npos) << r.err;
}

TEST_F(SpecialFiles, ARegularOutputIsReplacedWholeAndALinkStays) {
    make_inputs();
    write_text_file("real.sto", "old");
    ASSERT_EQ(chmod("real.sto", 0600), 0);
    ASSERT_EQ(symlink("real.sto", "link.sto"), 0);
    ToolResult r = run_tool("store compile shop.txt link.sto");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat("link.sto", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("real.sto", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file_bytes("real.sto"), (std::vector<uint8_t>{1, 0, 0, 0, 0, 10, 0, 0, 0}));
    EXPECT_TRUE(entries_starting("real.sto.").empty());
    // A folder is no output.
    ASSERT_EQ(mkdir("folder.sto", 0755), 0);
    r = run_tool("store compile shop.txt folder.sto");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write folder.sto: Is a directory"), std::string::npos) << r.err;
}

// Lint reads a file through the game's bounded read: a sparse text one byte
// over the bound is named, not read whole.
TEST_F(SpecialFiles, LintNamesAFileOverTheBound) {
    ASSERT_EQ(truncate("Texts/Hello.txt", off_t(TEXT_TOOL_MAX_BYTES) + 1), 0);
    ToolResult r = bounded_tool("lint .");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("warning: Texts/Hello.txt: is larger than 1 MiB: its pages are not checked"), std::string::npos)
        << r.out;
    ASSERT_EQ(truncate("Store/Shop.sto", 4097), 0);
    r = bounded_tool("lint .");
    EXPECT_NE(r.out.find("warning: Store/Shop.sto: is larger than 4096 bytes: only its first 4096 bytes are checked"),
              std::string::npos)
        << r.out;
    // The text tools refuse it with the same bound.
    r = bounded_tool("text check Texts/Hello.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read Texts/Hello.txt: file is larger than 1 MiB"), std::string::npos) << r.err;
}

}  // namespace
