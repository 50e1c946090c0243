// Saving and continuing: the Save.dat format and its checks, loading into
// the world, saves that cannot be written, and F5 / F9 in the runner.
#include <allegro.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "quest/lint.h"
#include "core/main_loop.h"
#include "base/rng.h"
#include "core/save.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "support/fixture.h"
#include "support/tool.h"
#include "world/camera.h"
#include "world/map.h"

namespace {

using nlohmann::json;

SaveRecord sample_record() {
    SaveRecord r{};
    std::strcpy(r.map, "Start.map");
    r.x = 300;
    r.y = 200;
    r.dir = Right;
    PlayerStats& s = r.stats;
    s.hp = 512; s.mp = 77; s.max_hp = 999; s.max_mp = 998; s.attack = 13; s.defence = 4;
    s.weapon_gauge = 2; s.magic_gauge = 3;
    for (int i = 0; i < 5; ++i) {
        s.item_counts[i] = uint8_t(10 + i);
        s.item_ids[i] = uint8_t(i % 3 + (i == 4 ? 200 : 0));
    }
    s.level = 3; s.exp = 45; s.next_level_exp = 40; s.gold = 1234;
    r.rng = 0xDEADBEEF;
    r.play_passes = 0x01020304;
    r.hurt_grace = 7;
    return r;
}

// The bytes' checksum put right after a change, as a careful forger would.
void fix_checksum(std::vector<uint8_t>& b) {
    uint32_t crc = crc32_of(b.data(), b.size() - 4);
    for (int k = 0; k < 4; ++k) b[b.size() - 4 + k] = uint8_t(crc >> (8 * k));
}

// Offsets of the layout.
constexpr size_t MAP_AT = 6, X_AT = 86, DIR_AT = 90, HP_AT = 91, MP_AT = 93, WGAUGE_AT = 103,
                 MGAUGE_AT = 104, COUNTS_AT = 105, IDS_AT = 125, LEVEL_AT = 145, NEXT_AT = 149,
                 PLAY_AT = 157, GRACE_AT = 161;

// The same record as a version 1 file: no play time, no grace.
std::vector<uint8_t> version_1_bytes(const SaveRecord& r) {
    std::vector<uint8_t> b = encode_save(r);
    b.erase(b.begin() + PLAY_AT, b.begin() + GRACE_AT + 1);
    b[4] = 1;
    b[5] = 0;
    fix_checksum(b);
    return b;
}

TEST(SaveFormat, EveryFieldComesBackAndTheChecksumIsTheCommonCrc32) {
    EXPECT_EQ(crc32_of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(crc32_of("1234", 4), "56789", 5), 0xCBF43926u);   // a recording's running one
    const SaveRecord r = sample_record();
    const std::vector<uint8_t> b = encode_save(r);
    ASSERT_EQ(b.size(), SAVE_FILE_BYTES);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ESAV");
    EXPECT_EQ(b[4] | b[5] << 8, 2);
    EXPECT_EQ(b[PLAY_AT], 0x04);
    EXPECT_EQ(b[GRACE_AT], 7);
    SaveRecord back;
    SaveProblem why;
    ASSERT_TRUE(decode_save(b.data(), b.size(), back, why)) << why.detail;
    EXPECT_STREQ(back.map, "Start.map");
    EXPECT_EQ(back.x, 300);
    EXPECT_EQ(back.y, 200);
    EXPECT_EQ(back.dir, Right);
    EXPECT_EQ(back.rng, 0xDEADBEEFu);
    EXPECT_EQ(back.play_passes, 0x01020304u);
    EXPECT_EQ(back.hurt_grace, 7);
    EXPECT_EQ(std::memcmp(&back.stats, &r.stats, sizeof r.stats), 0);
    EXPECT_EQ(encode_save(back), b);
}

TEST(SaveFormat, AVersionOneSaveStillReadsWithNoTimePlayed) {
    const SaveRecord r = sample_record();
    const std::vector<uint8_t> b = version_1_bytes(r);
    ASSERT_EQ(b.size(), SAVE_V1_FILE_BYTES);
    SaveRecord back;
    SaveProblem why;
    ASSERT_TRUE(decode_save(b.data(), b.size(), back, why)) << why.detail;
    EXPECT_STREQ(back.map, "Start.map");
    EXPECT_EQ(back.rng, 0xDEADBEEFu);
    EXPECT_EQ(std::memcmp(&back.stats, &r.stats, sizeof r.stats), 0);
    EXPECT_EQ(back.play_passes, 0u);
    EXPECT_EQ(back.hurt_grace, 0);
    // A version 1 file of version 2's length is neither.
    std::vector<uint8_t> longer = b;
    longer.insert(longer.end() - 4, 5, 0);
    fix_checksum(longer);
    EXPECT_FALSE(decode_save(longer.data(), longer.size(), back, why));
    EXPECT_EQ(why.reason, "file too long");
}

TEST(SaveFormat, BadFilesAreRefusedNamingTheProblem) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        bool refix;             // checksum put right after the change
        const char* reason;     // the banner's words
        const char* detail;     // part of the whole story
    };
    auto set16 = [](Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); };
    auto name = [](Bytes& b, const char* n) {
        std::memset(b.data() + MAP_AT, 0, 80);
        std::memcpy(b.data() + MAP_AT, n, std::strlen(n));
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, false, "file too short", "0 bytes"},
        {"magic only", [](Bytes& b) { b.resize(4); }, false, "file too short", "4 bytes"},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, true, "not a save", "magic"},
        {"a map file", [](Bytes& b) { b.assign(368, 0); b[0] = 3; b[1] = 2; }, false, "not a save", "magic"},
        {"version 3", [&](Bytes& b) { set16(b, 4, 3); }, true, "unknown version", "version 3"},
        {"version 0", [&](Bytes& b) { set16(b, 4, 0); }, true, "unknown version", "version 0"},
        {"short", [](Bytes& b) { b.resize(165); }, false, "file too short", "165 bytes"},
        {"long", [](Bytes& b) { b.push_back(0); }, false, "file too long", "167 bytes"},
        {"version 1 length", [&](Bytes& b) { b.resize(161); }, false, "file too short", "a version 2 save is 166"},
        {"flipped bit", [](Bytes& b) { b[HP_AT] ^= 1; }, false, "bad checksum", "checksum"},
        {"checksum flipped", [](Bytes& b) { b[165] ^= 0x80; }, false, "bad checksum", "checksum"},
        {"grace 16", [](Bytes& b) { b[GRACE_AT] = 16; }, true, "bad values", "hurt_grace 16 is above 15"},
        {"no map name", [&](Bytes& b) { name(b, ""); }, true, "no map name", "names no map"},
        {"parent folder", [&](Bytes& b) { name(b, "../Engine.prj"); }, true, "bad map name", "leaves the Maps folder"},
        {"absolute", [&](Bytes& b) { name(b, "/etc/passwd"); }, true, "bad map name", "leaves the Maps folder"},
        {"backslash", [&](Bytes& b) { name(b, "a\\b.map"); }, true, "bad map name", "leaves the Maps folder"},
        {"name without end", [](Bytes& b) { std::memset(b.data() + MAP_AT, 'a', 80); }, true, "bad map name", "no end"},
        {"bytes after the name", [](Bytes& b) { b[MAP_AT + 70] = 'x'; }, true, "bad map name", "byte 76"},
        {"direction 4", [](Bytes& b) { b[DIR_AT] = 4; }, true, "bad values", "direction 4"},
        {"hp above max", [&](Bytes& b) { set16(b, HP_AT, 1000); }, true, "bad values", "hp 1000 is above max_hp 999"},
        {"mp above max", [&](Bytes& b) { set16(b, MP_AT, 999); }, true, "bad values", "mp 999 is above max_mp 998"},
        {"weapon gauge 5", [](Bytes& b) { b[WGAUGE_AT] = 5; }, true, "bad values", "weapon_gauge 5"},
        {"magic gauge 255", [](Bytes& b) { b[MGAUGE_AT] = 255; }, true, "bad values", "magic_gauge 255"},
        {"level 0", [&](Bytes& b) { set16(b, LEVEL_AT, 0); }, true, "bad values", "level 0"},
        {"next level at 9", [&](Bytes& b) { set16(b, NEXT_AT, 9); }, true, "bad values", "next_level_exp 9"},
        {"gap in the inventory", [](Bytes& b) { b[COUNTS_AT + 2] = 0; b[IDS_AT + 2] = 0; }, true, "bad values",
         "slot 3 is filled after an empty slot"},
        {"empty slot with an id", [](Bytes& b) { b[IDS_AT + 7] = 1; }, true, "bad values", "empty inventory slot 7"},
    };
    const Bytes good = encode_save(sample_record());
    for (const Case& c : cases) {
        Bytes b = good;
        c.change(b);
        if (c.refix) fix_checksum(b);
        SaveRecord r;
        std::memset(&r, 0x5A, sizeof r);
        const SaveRecord before = r;
        SaveProblem why;
        EXPECT_FALSE(decode_save(b.data(), b.size(), r, why)) << c.what;
        EXPECT_EQ(why.reason, c.reason) << c.what;
        EXPECT_NE(why.detail.find(c.detail), std::string::npos) << c.what << ": " << why.detail;
        EXPECT_LE(why.reason.size(), 15u) << c.what;
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what << ": the record was touched";
    }
}

// Everything a load could change, as one comparable text.
std::string world_snapshot() {
    std::string s = std::string(current_map_name) + " " + std::to_string(map_width) + "x" + std::to_string(map_height);
    s += " cam " + std::to_string(camera_x) + "," + std::to_string(camera_y);
    s += " menu " + std::to_string(menu_state) + "/" + std::to_string(menu_cursor) + "/" + std::to_string(target_index);
    s += " rng " + std::to_string(rng_state) + " n " + std::to_string(entity_count) + " p " + std::to_string(player_index);
    for (int i = 0; i < entity_count; ++i) {
        const Entity& e = entities[i];
        s += " [" + std::to_string(e.kind) + " " + std::to_string(e.x) + "," + std::to_string(e.y) + " " +
             std::to_string(e.dir) + std::to_string(e.state) + std::to_string(e.frame) + "]";
    }
    const uint8_t* st = reinterpret_cast<const uint8_t*>(hero_stats());
    for (size_t i = 0; i < sizeof(PlayerStats); ++i) s += " " + std::to_string(st[i]);
    int floats = 0;
    for (const FloatingText* f = floating_texts; f; f = f->next) ++floats;
    return s + " floats " + std::to_string(floats);
}

// The fixture quest on Start.map, the hero on its start tile (12, 9).
class SaveGame : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        write_fixture_quest(".");
        reset_world();
        load_map(FIXTURE_START_MAP);
        hero().x = 192;
        hero().y = 144;
        place_camera(12, 9);
        rng_state = 1;
    }
    void TearDown() override { reset_world(); }
    void write_save(const SaveRecord& r) { write_file(SAVE_FILE_NAME, encode_save(r)); }
    // Files of the folder whose name holds "Save.dat" (temporaries too), sorted.
    std::vector<std::string> save_files() {
        std::vector<std::string> out;
        DIR* d = opendir(".");
        while (dirent* e = readdir(d))
            if (std::strstr(e->d_name, "Save.dat")) out.push_back(e->d_name);
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SaveGame, LoadingPutsBackWhatWasSavedAfterPlayAndAWarp) {
    PlayerStats& s = *hero_stats();
    s.hp = 321; s.weapon_gauge = 1; s.gold = 77; s.exp = 9;
    s.item_counts[0] = 3; s.item_ids[0] = 2;
    hero().x = 200; hero().y = 100; hero().dir = Up;
    rng_draw();
    SaveProblem why;
    ASSERT_EQ(save_game_to(SAVE_FILE_NAME, why), SaveDone) << why.detail;
    const uint32_t saved_rng = rng_state;
    const PlayerStats saved_stats = s;

    // Play on: draws, damage, items, a menu, a warp to another map.
    for (int i = 0; i < 7; ++i) rng_draw();
    hero_stats()->hp = 1;
    hero_stats()->item_counts[0] = 0; hero_stats()->item_ids[0] = 0;
    set_menu(MenuInventory); menu_cursor = 0;
    load_map(FIXTURE_SMALL_MAP);
    hero().x = 40; hero().y = 40; hero().dir = Left; hero().state = Walk; hero().frame = 3;
    hit_recovery[1] = 5;

    ASSERT_EQ(load_game_from(SAVE_FILE_NAME, why), SaveDone) << why.detail;
    EXPECT_STREQ(current_map_name, FIXTURE_START_MAP);
    EXPECT_EQ(map_width, 40);
    EXPECT_EQ(hero().x, 200);
    EXPECT_EQ(hero().y, 100);
    EXPECT_EQ(hero().dir, Up);
    EXPECT_EQ(hero().state, Stand);
    EXPECT_EQ(hero().frame, 0);
    EXPECT_EQ(std::memcmp(hero_stats(), &saved_stats, sizeof saved_stats), 0);
    EXPECT_EQ(rng_state, saved_rng);
    EXPECT_EQ(menu_state, MenuWalking);
    EXPECT_EQ(target_index, 0);
    // The map's own characters and monsters, afresh: 2 + 3 behind the hero.
    EXPECT_EQ(entity_count, 6);
    for (uint8_t c : hit_recovery) EXPECT_EQ(c, HIT_RECOVERY_IDLE);
    // Tile (12, 6) centred as far as the 40 x 30 map allows.
    EXPECT_EQ(camera_x, 32);
    EXPECT_EQ(camera_y, 0);
}

TEST_F(SaveGame, AVersionOneSaveLoadsIntoTheGame) {
    SaveRecord r = sample_record();
    r.x = 200;
    r.y = 100;
    write_file(SAVE_FILE_NAME, version_1_bytes(r));
    play_passes = 500;
    SaveProblem why;
    ASSERT_EQ(load_game_from(SAVE_FILE_NAME, why), SaveDone) << why.detail;
    EXPECT_EQ(hero().x, 200);
    EXPECT_EQ(hero_stats()->gold, 1234);
    EXPECT_EQ(rng_state, 0xDEADBEEFu);
    EXPECT_EQ(play_passes, 0u);
    // F5 writes it back as version 2.
    ASSERT_EQ(save_game_to(SAVE_FILE_NAME, why), SaveDone) << why.detail;
    EXPECT_EQ(read_file_bytes(SAVE_FILE_NAME).size(), SAVE_FILE_BYTES);
}

TEST_F(SaveGame, RefusedSavesLeaveTheGameAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        SaveOutcome outcome;
        const char* reason;
        const char* detail;
    };
    auto record_on = [](const char* map, uint16_t x, uint16_t y) {
        SaveRecord r = sample_record();
        std::strcpy(r.map, map);
        r.x = x;
        r.y = y;
        return r;
    };
    const Case cases[] = {
        {"no file", [] {}, SaveMissing, "no saved game", "does not exist"},
        {"Save.dat is a folder", [] { mkdir(SAVE_FILE_NAME, 0755); }, SaveFailed, "Save.dat folder", "Is a directory"},
        {"not a save", [] { write_text_file(SAVE_FILE_NAME, "hello, world"); }, SaveFailed, "not a save", "magic"},
        {"a big file", [] { write_file(SAVE_FILE_NAME, std::vector<uint8_t>(100000, 'E')); }, SaveFailed,
         "file too long", "longer than"},
        {"missing map", [&] { write_save(record_on("Gone.map", 10, 10)); }, SaveFailed, "map missing", "Gone.map"},
        {"damaged map",
         [&] {
             write_file("Maps/Broken.map", {3, 2, 0, 0});
             write_save(record_on("Broken.map", 10, 10));
         },
         SaveFailed, "map damaged", "Broken.map"},
        {"outside the map", [&] { write_save(record_on(FIXTURE_SMALL_MAP, 8 * 16 - 11, 0)); }, SaveFailed,
         "outside the map", "8 x 6 map"},
        {"below the map", [&] { write_save(record_on(FIXTURE_SMALL_MAP, 0, 6 * 16 - 3)); }, SaveFailed,
         "outside the map", "8 x 6 map"},
        {"a map whose monster set is missing",
         [&] {
             TestMap m(20, 15);
             m.tileset = "Tiles.bmp";
             m.charset = "People.bmp";
             m.monsterset = "Nowhere.bmp";
             write_map("Maps/Lost.map", m);
             write_save(record_on("Lost.map", 10, 10));
         },
         SaveFailed, "map set missing", "Nowhere.bmp"},
        {"a map of too many monsters",
         [&] {
             TestMap m(20, 15);
             m.tileset = "Tiles.bmp";
             m.charset = "People.bmp";
             m.monsterset = "Beasts.bmp";
             for (int i = 0; i < 33; ++i) m.monsters.push_back({16, 16, 0, 1, 0, 0, 0, 0, 0, 0});
             write_map("Maps/Crowd.map", m);
             write_save(record_on("Crowd.map", 10, 10));
         },
         SaveFailed, "map damaged", "at most 32"},
    };
    for (const Case& c : cases) {
        SetUp();
        std::remove(SAVE_FILE_NAME);
        rmdir(SAVE_FILE_NAME);
        c.prepare();
        set_menu(MenuInventory);
        hero().frame = 3;
        rng_draw();
        const std::string before = world_snapshot();
        SaveProblem why;
        EXPECT_EQ(load_game_from(SAVE_FILE_NAME, why), c.outcome) << c.what;
        EXPECT_EQ(why.reason, c.reason) << c.what;
        EXPECT_NE(why.detail.find(c.detail), std::string::npos) << c.what << ": " << why.detail;
        EXPECT_EQ(world_snapshot(), before) << c.what;
        rmdir(SAVE_FILE_NAME);
    }
}

TEST_F(SaveGame, ASaveThatCannotBeWrittenLeavesTheOldOneWhole) {
    SaveProblem why;
    ASSERT_EQ(save_game_to(SAVE_FILE_NAME, why), SaveDone) << why.detail;
    const std::vector<uint8_t> old = read_file_bytes(SAVE_FILE_NAME);
    hero_stats()->gold = 999;

    // A full disk: every write past 100 bytes fails.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const SaveOutcome full = save_game_to(SAVE_FILE_NAME, why);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(full, SaveFailed);
    EXPECT_EQ(why.reason, "disk full");
    EXPECT_EQ(read_file_bytes(SAVE_FILE_NAME), old);
    EXPECT_EQ(save_files(), std::vector<std::string>{SAVE_FILE_NAME}) << "a temporary file was left behind";

    // A hero outside the map (a warp to a tile past its edge) is not saved:
    // the game would refuse to load it.
    hero().x = 40 * 16;
    EXPECT_EQ(save_game_to(SAVE_FILE_NAME, why), SaveFailed);
    EXPECT_EQ(why.reason, "outside the map");
    EXPECT_EQ(read_file_bytes(SAVE_FILE_NAME), old);
    hero().x = 192;

    // A folder where the save goes.
    std::remove(SAVE_FILE_NAME);
    mkdir(SAVE_FILE_NAME, 0755);
    EXPECT_EQ(save_game_to(SAVE_FILE_NAME, why), SaveFailed);
    EXPECT_EQ(why.reason, "Save.dat folder");
    EXPECT_EQ(save_files(), std::vector<std::string>{SAVE_FILE_NAME});
    rmdir(SAVE_FILE_NAME);

    // And the game goes on to the next save.
    EXPECT_EQ(save_game_to(SAVE_FILE_NAME, why), SaveDone) << why.detail;
}

TEST_F(SaveGame, ASaveKilledHalfWayLeavesAHiddenTemporaryThatTheNextSaveRemoves) {
    SaveProblem why;
    ASSERT_EQ(save_game_to(SAVE_FILE_NAME, why), SaveDone) << why.detail;
    const std::vector<uint8_t> old = read_file_bytes(SAVE_FILE_NAME);
    // Names a player may have given: kept by every save.
    const std::vector<std::string> players = {"Save.dat.Ab12Cd", "Save.dat.copy", ".Save.dat.tmp-1"};
    for (const std::string& n : players) write_text_file(n, "mine");

    // The save is killed in the middle of its write: past 100 bytes the
    // file size limit's signal ends the process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit none = {0, 0}, small = {100, 100};
        setrlimit(RLIMIT_CORE, &none);
        std::signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &small);
        hero_stats()->gold = 999;
        SaveProblem lost;
        save_game_to(SAVE_FILE_NAME, lost);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_EQ(read_file_bytes(SAVE_FILE_NAME), old) << "the save itself stays whole";
    std::vector<std::string> left = save_files();
    for (const std::string& n : players) left.erase(std::remove(left.begin(), left.end(), n), left.end());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1], SAVE_FILE_NAME);
    const std::string temp = left[0];
    EXPECT_EQ(temp.size(), std::string(".Save.dat.tmp-XXXXXX").size()) << temp;
    EXPECT_EQ(temp.compare(0, 14, ".Save.dat.tmp-"), 0) << temp;

    // The next save clears it, and only it.
    ASSERT_EQ(save_game_to(SAVE_FILE_NAME, why), SaveDone) << why.detail;
    std::vector<std::string> now = players;
    now.push_back(SAVE_FILE_NAME);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(save_files(), now);

    // The linter lists the temporary of an earlier version's save, and
    // deletes nothing.
    std::vector<std::string> listed;
    for (const LintFinding& f : lint_quest("."))
        if (f.file.find("Save.dat.") != std::string::npos) {
            listed.push_back(f.file);
            EXPECT_EQ(f.severity, LintWarning);
        }
    EXPECT_EQ(listed, std::vector<std::string>{"Save.dat.Ab12Cd"});
    EXPECT_EQ(save_files(), now);
}

TEST_F(SaveGame, LintChecksASaveFoundInTheQuest) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* message;   // "" for no finding of Save.dat
    };
    auto on = [&](const char* map, uint16_t x) {
        SaveRecord r = sample_record();
        std::strcpy(r.map, map);
        r.x = x;
        r.y = 10;
        write_save(r);
    };
    const Case cases[] = {
        {"no save", [] {}, ""},
        {"a good save", [&] { on(FIXTURE_SMALL_MAP, 10); }, ""},
        {"a damaged save",
         [&] {
             std::vector<uint8_t> b = encode_save(sample_record());
             b[100] ^= 4;
             write_file(SAVE_FILE_NAME, b);
         },
         "the game refuses to load it: the checksum"},
        {"a map that is gone", [&] { on("Gone.map", 10); }, "saved map 'Maps/Gone.map' is missing"},
        {"outside its map", [&] { on(FIXTURE_SMALL_MAP, 120); }, "lies outside the 8 x 6 map"},
        {"a folder", [] { mkdir(SAVE_FILE_NAME, 0755); }, "is not a file"},
    };
    for (const Case& c : cases) {
        std::remove(SAVE_FILE_NAME);
        rmdir(SAVE_FILE_NAME);
        c.prepare();
        std::vector<std::string> found;
        for (const LintFinding& f : lint_quest("."))
            if (f.file == SAVE_FILE_NAME) found.push_back(f.message);
        if (!*c.message) {
            EXPECT_TRUE(found.empty()) << c.what << ": " << (found.empty() ? "" : found[0]);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_NE(found[0].find(c.message), std::string::npos) << c.what << ": " << found[0];
    }
    rmdir(SAVE_FILE_NAME);
}

// `save dump` runs the game's checks: what it prints, the game would load.
TEST_F(SaveGame, DumpRefusesWhatTheGameRefuses) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* args;
        const char* refusal;   // null: printed
    };
    auto on = [&](const char* map, uint16_t x, const char* file = SAVE_FILE_NAME) {
        SaveRecord r = sample_record();
        std::strcpy(r.map, map);
        r.x = x;
        r.y = 10;
        write_file(file, encode_save(r));
    };
    const Case cases[] = {
        {"a good save", [&] { on(FIXTURE_SMALL_MAP, 10); }, "Save.dat", nullptr},
        {"a damaged save",
         [&] {
             std::vector<uint8_t> b = encode_save(sample_record());
             b[100] ^= 4;
             write_file(SAVE_FILE_NAME, b);
         },
         "Save.dat", "the checksum"},
        {"a map that is gone", [&] { on("Gone.map", 10); }, "Save.dat", "the saved map ./Maps/Gone.map"},
        {"outside its map", [&] { on(FIXTURE_SMALL_MAP, 120); }, "Save.dat", "lies outside the 8 x 6 map"},
        {"a map whose monster set is missing",
         [&] {
             TestMap m(20, 15);
             m.tileset = "Tiles.bmp";
             m.charset = "People.bmp";
             m.monsterset = "Nowhere.bmp";
             write_map("Maps/Lost.map", m);
             on("Lost.map", 10);
         },
         "Save.dat", "Nowhere.bmp"},
        // The quest is the save's folder, unless --quest names another.
        {"kept away from its quest", [&] { mkdir("kept", 0755); on(FIXTURE_SMALL_MAP, 10, "kept/a.dat"); },
         "kept/a.dat", "the saved map ./Maps/Small.map"},
        {"kept away, with --quest", [&] { mkdir("kept", 0755); on(FIXTURE_SMALL_MAP, 10, "kept/a.dat"); },
         "--quest . kept/a.dat", nullptr},
    };
    for (const Case& c : cases) {
        std::remove(SAVE_FILE_NAME);
        c.prepare();
        ToolResult r = run_tool(std::string("save dump ") + c.args);
        if (!c.refusal) {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
            EXPECT_EQ(parse_state(r.out, c.what).value("map", ""), FIXTURE_SMALL_MAP) << c.what;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_NE(r.err.find(": the game refuses this save: "), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.refusal), std::string::npos) << c.what << ": " << r.err;
    }
}

// --- through the runner ----------------------------------------------------

class SaveRunner : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { write_fixture_quest("."); }
    ToolResult play(const std::string& script, const std::string& extra = "", const std::string& trace = "trace.jsonl") {
        write_text_file("script.txt", script);
        return run_tool("run --quest . --script script.txt --trace " + trace + " " + extra);
    }
};

int banners(const json& pass) {
    int n = 0;
    for (const json& f : pass.at("floating_texts")) n += f.at("sheet") == "banner";
    return n;
}

TEST_F(SaveRunner, F9AfterPlayAndAWarpGivesBackTheHeroOfF5) {
    // Start tile (12, 9) of Start.map; the warp at column 38, row 15 leads to
    // Small.map. Walk down to row 15 first, save, then walk into the warp.
    ToolResult r = play("24 DOWN\n1 -\n1 F5\n2 -\n110 RIGHT\n3 -\n1 F9\n2 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> trace = read_trace("trace.jsonl");
    // The save's pass shows the first banner; the load's is the first pass
    // back on Start.map after Small.map.
    size_t save_at = 0, load_at = 0;
    while (save_at < trace.size() && banners(trace[save_at]) == 0) ++save_at;
    bool warped = false;
    for (size_t i = save_at; i < trace.size() && !load_at; ++i) {
        if (trace[i].at("map") == FIXTURE_SMALL_MAP) warped = true;
        else if (warped) load_at = i;
    }
    ASSERT_LT(save_at, trace.size()) << "no banner of the save";
    ASSERT_TRUE(warped) << "the walk did not reach the warp";
    ASSERT_NE(load_at, 0u) << "no load after the warp";
    const json& at_save = trace[save_at];
    const json& at_load = trace[load_at];
    EXPECT_EQ(at_save.at("map"), FIXTURE_START_MAP);
    EXPECT_EQ(at_load.at("map"), at_save.at("map"));
    EXPECT_EQ(at_load.at("hero"), at_save.at("hero"));
    EXPECT_EQ(at_load.at("menu_state"), 0);
    EXPECT_EQ(banners(at_load), 1);
    // Nothing but the load brought the hero back: the pass before is on Small.map.
    EXPECT_EQ(trace[load_at - 1].at("map"), FIXTURE_SMALL_MAP);

    ToolResult dump = run_tool("save dump Save.dat");
    ASSERT_EQ(dump.status, 0) << dump.err;
    json saved = parse_state(dump.out, "the dump");
    EXPECT_EQ(saved.at("map"), at_save.at("map"));
    for (const char* k : {"x", "y", "dir", "hp", "mp", "max_hp", "max_mp", "attack", "defence", "weapon_gauge",
                          "magic_gauge", "level", "exp", "next_level_exp", "gold", "items"})
        EXPECT_EQ(saved.at(k), at_save.at("hero").at(k)) << k;
}

TEST_F(SaveRunner, TwoRunsFromTheSameSaveGoTheSameWay) {
    ToolResult made = play("30 RIGHT\n6 DOWN+X\n2 Z\n1 F5\n");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(std::rename("Save.dat", "kept.dat"), 0);
    const std::string keys = "20 RIGHT\n4 Z\n12 LEFT+X\n8 UP\n2 A\n3 -\n";
    ToolResult a = play(keys, "--load kept.dat", "a.jsonl");
    ToolResult b = play(keys, "--load kept.dat", "b.jsonl");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(slurp("a.jsonl"), slurp("b.jsonl"));
    const std::vector<json> trace = read_trace("a.jsonl");
    ASSERT_FALSE(trace.empty());
    EXPECT_NE(trace[0].at("rng"), 1) << "the generator was not restored";

    // A save the game refuses ends the runner with the reason.
    write_text_file("bad.dat", "not a save");
    ToolResult bad = play(keys, "--load bad.dat");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("magic"), std::string::npos) << bad.err;
}

TEST_F(SaveRunner, AKeyHeldActsOnceAndOnlyWhenWalking) {
    // Without a save F9 says so, once for a press held ten passes.
    ToolResult r = play("10 F9\n1 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> trace = read_trace("trace.jsonl");
    EXPECT_EQ(banners(trace.back()), 1);
    size_t said = 0;
    for (size_t at = r.err.find("No saved game"); at != std::string::npos; at = r.err.find("No saved game", at + 1)) ++said;
    EXPECT_EQ(said, 1u) << r.err;

    // F5 held ten passes saves once; a second press saves again.
    r = play("10 F5\n1 -\n1 F5\n");
    ASSERT_EQ(r.status, 0) << r.err;
    trace = read_trace("trace.jsonl");
    EXPECT_EQ(banners(trace[9]), 1);
    EXPECT_EQ(banners(trace.back()), 2);
    ASSERT_EQ(std::remove(SAVE_FILE_NAME), 0);

    // In the target pointer (A with a full magic gauge and monsters on the
    // map) F5 does nothing.
    r = play("1 A\n3 F5\n");
    ASSERT_EQ(r.status, 0) << r.err;
    trace = read_trace("trace.jsonl");
    EXPECT_EQ(trace.back().at("menu_state"), 1);
    EXPECT_EQ(banners(trace.back()), 0);
    struct stat st;
    EXPECT_NE(stat(SAVE_FILE_NAME, &st), 0) << "saved inside a menu";
}

}  // namespace
