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

#include "base/file_read.h"
#include "base/records.h"
#include "support/fixture.h"
#include "support/tool.h"

namespace {

// 124 is timeout's status for a command it had to stop.
constexpr int TIMED_OUT = 124;

ToolResult bounded_tool(const std::string& args) {
    return run_command(std::string("timeout -k 5 30 '") + ENGINE_TOOL_PATH + "' " + args);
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
        ASSERT_NE(r.status, TIMED_OUT) << "the run waited on the FIFO";
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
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
        ASSERT_NE(r.status, TIMED_OUT) << "the tool waited on the FIFO";
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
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

}  // namespace
