// The map loader: file layout, slots of the loaded entities, set and music
// reloading, and the refusal of bad files.
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quest/lint.h"
#include "core/main_loop.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "support/fixture.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

namespace {

// The loader works on global state: cells, entities, sprites, music. The world is therefore reset
// before and after each test, and the plain sets are written so that a map naming them can load.
class MapLoader : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        reset_world();
        write_plain_sets();
    }
    void TearDown() override { reset_world(); }
};

// A map on the plain sets with a tile pattern that tells every cell apart.
TestMap plain_map(uint8_t w, uint8_t h) {
    TestMap m = on_plain_sets(TestMap(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TestCell& c = m.cell(x, y);
            // The three layers tell a swapped cell from a right one: cell (2, 1) gets 21, 302 and
            // 501 with attribute 3, while (1, 2) gets 12, 301 and 502. The first layer is unique
            // as long as the map has at most 10 rows.
            c.layer[0] = (uint16_t)(x * 10 + y);
            c.layer[1] = (uint16_t)(300 + x);
            c.layer[2] = (uint16_t)(500 + y);
            c.attribute = (uint8_t)(x + y);
        }
    return m;
}

// Looks for the raw byte pair of a note-on for channel 1 and the given note in the first track; it
// does not follow the track event by event. The loop stops one short so that the second byte stays
// inside the data.
bool track_has_note(const MIDI* m, uint8_t note) {
    for (int i = 0; i + 1 < m->track[0].len; ++i)
        if (m->track[0].data[i] == 0x90 && m->track[0].data[i + 1] == note) return true;
    return false;
}

TEST_F(MapLoader, ThreeByTwoMapIs368BytesAndFillsCellsInFileOrder) {
    // A bigger map first: cells outside the next map keep what it left.
    write_map("Maps/Big.map", plain_map(6, 6));
    load_map("Big.map");
    // Fixes the value that must still be there after the smaller map: 5 x 10 + 5 = 55.
    ASSERT_EQ(map_cells[5][5].layer[0], 55);

    TestMap m = plain_map(3, 2);
    std::vector<uint8_t> bytes = map_bytes(m);
    // 2 bytes of size, 6 cells of 7 bytes (three 16 bit layers and the attribute), four names of
    // 80, 2 bytes of event count, and a byte each for the character and monster counts: 2 + 42 +
    // 320 + 2 + 1 + 1 = 368.
    EXPECT_EQ(bytes.size(), 368u);
    write_file("Maps/Small.map", bytes);
    load_map("Small.map");

    EXPECT_EQ(map_width, 3);
    EXPECT_EQ(map_height, 2);
    EXPECT_EQ(get_map_width(), 3);
    EXPECT_EQ(get_map_height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const MapCell& c = map_cells[x][y];
            EXPECT_EQ(c.layer[0], x * 10 + y) << x << "," << y;
            EXPECT_EQ(c.layer[1], 300 + x);
            EXPECT_EQ(c.layer[2], 500 + y);
            EXPECT_EQ(c.attribute, x + y);
            EXPECT_EQ(c.event, nullptr);
        }
    EXPECT_EQ(map_cells[5][5].layer[0], 55);
    EXPECT_EQ(map_cells[5][5].attribute, 10);
    // No characters and no monsters leave the hero as the sole entity.
    EXPECT_EQ(entity_count, 1);
    EXPECT_STREQ(current_map_name, "Small.map");
}

TEST_F(MapLoader, CharactersAndMonstersTakeTheSlotsBehindTheHero) {
    entities[0].y = 0;   // the hero first in depth order
    TestMap m = on_plain_sets(TestMap(10, 10));
    // The odd 101 and 51 are given to a character and a monster alike, which brings out the
    // difference: halved for the character to (50, 25), kept as they are for the monster. 70000
    // needs more than 16 bits.
    m.npcs = {{101, 51, 2, "Hello.txt", 1}, {64, 80, 0, "Other.txt", 0}};
    m.monsters = {{101, 51, 1, 30, 7, 70000, 9, 0xBEEF, 4, 2},
                  {10, 90, 0, 5, 0, 3, 0, 0, 0, 1}};
    write_map("Maps/People.map", m);
    load_map("People.map");

    // The y positions 0, 25, 40, 51 and 90 rise in the order of the file, so sorting by depth
    // moves nobody and the slots below can be named by number.
    ASSERT_EQ(entity_count, 5);
    EXPECT_EQ(npc_count, 2);
    EXPECT_EQ(monster_count, 2);
    EXPECT_EQ(entities[0].kind, Hero);

    const Entity& c = entities[1];
    EXPECT_EQ(c.kind, Character);
    EXPECT_EQ(c.x, 50);   // stored doubled, rounded down
    EXPECT_EQ(c.y, 25);
    EXPECT_EQ(c.w, 12);
    EXPECT_EQ(c.h, 8);
    EXPECT_EQ(c.draw_dx, 7);
    EXPECT_EQ(c.draw_dy, 30);
    EXPECT_EQ(c.state, Stand);
    EXPECT_EQ(c.dir, Down);
    EXPECT_EQ(c.frame, 0);
    ASSERT_NE(c.data, nullptr);
    EXPECT_EQ(npc_info(c)->sprite, 2);
    EXPECT_STREQ(npc_info(c)->text_file, "Hello.txt");
    EXPECT_EQ(npc_info(c)->flags, 1);
    EXPECT_EQ(entities[2].kind, Character);
    EXPECT_EQ(entities[2].x, 32);
    EXPECT_STREQ(npc_info(entities[2])->text_file, "Other.txt");

    const Entity& mo = entities[3];
    EXPECT_EQ(mo.kind, Monster);
    EXPECT_EQ(mo.x, 101);   // stored as is
    EXPECT_EQ(mo.y, 51);
    EXPECT_EQ(mo.w, 12);
    EXPECT_EQ(mo.h, 8);
    EXPECT_EQ(mo.draw_dx, 20);
    EXPECT_EQ(mo.draw_dy, 35);
    EXPECT_EQ(mo.state, Stand);
    EXPECT_EQ(mo.frame, 0);
    const MonsterStats* s = monster_stats(mo);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sprite, 1);
    EXPECT_EQ(s->hp, 30);
    // The file has one value for each pair; a monster starts out full, so it fills both the
    // current and the greatest value.
    EXPECT_EQ(s->max_hp, 30);
    EXPECT_EQ(s->mp, 7);
    EXPECT_EQ(s->max_mp, 7);
    EXPECT_EQ(s->exp, 70000u);
    EXPECT_EQ(s->spare_byte, 9);
    EXPECT_EQ(s->spare_word, 0xBEEF);
    EXPECT_EQ(s->defence, 4);
    EXPECT_EQ(s->move_class, 2);
    EXPECT_EQ(entities[4].kind, Monster);
    EXPECT_EQ(entities[4].y, 90);

    // The next map without entities leaves only the hero.
    write_map("Maps/Empty.map", on_plain_sets(TestMap(4, 4)));
    load_map("Empty.map");
    // The count alone decides who exists: the characters and monsters of the last map must be gone
    // from it.
    EXPECT_EQ(entity_count, 1);
    EXPECT_EQ(npc_count, 0);
    EXPECT_EQ(monster_count, 0);
    EXPECT_EQ(entities[0].kind, Hero);
}

TEST_F(MapLoader, EntitiesEndInDepthOrder) {
    // Puts the hero between the two others. The file order would be hero, character, monster; by
    // depth it is the monster at 20, the hero, then the character at 400 / 2 = 200.
    entities[0].y = 100;   // depth 103
    TestMap m = on_plain_sets(TestMap(10, 10));
    m.npcs = {{0, 400, 0, "", 0}};            // y 200
    m.monsters = {{0, 20, 0, 1, 0, 0, 0, 0, 0, 1}};   // y 20
    write_map("Maps/Order.map", m);
    load_map("Order.map");
    ASSERT_EQ(entity_count, 3);
    EXPECT_EQ(entities[0].kind, Monster);
    EXPECT_EQ(entities[1].kind, Hero);
    // The sort moves the hero's slot, so player_index has to move with him; code that took slot 0
    // for the hero would get the monster.
    EXPECT_EQ(player_index, 1);
    EXPECT_EQ(entities[2].kind, Character);
}

TEST_F(MapLoader, HeroArrivesInSlotZeroWithFrameZeroAndPlayStateReset) {
    TestMap a = on_plain_sets(TestMap(10, 10));
    // Two characters at y 0 and 1, both above the hero once he is put at 300, so that sorting
    // sends him to slot 2.
    a.npcs = {{0, 0, 0, "", 0}, {0, 2, 0, "", 0}};
    write_map("Maps/A.map", a);
    load_map("A.map");
    // Move the hero behind the characters and into a swing.
    entities[player_index].y = 300;
    sort_entities();
    ASSERT_EQ(player_index, 2);
    // Taken after the sort: sorting moves entities between slots, and an earlier reference could
    // now show a character.
    Entity& h = entities[player_index];
    h.state = Attack;
    h.frame = 3;
    h.dir = Left;
    // The address is kept to compare after the load: the hero must come over with the same record,
    // not with a fresh or copied one.
    PlayerStats* stats = hero_stats();
    stats->hp = 42;
    // From here on a menu, a target and a floating text are set, so that the values found after
    // the load can only come from its reset.
    set_menu(MenuInventory);
    target_index = 1;
    add_floating_text(nullptr, 0, 0, 20, "12", 0);

    write_map("Maps/B.map", on_plain_sets(TestMap(5, 5)));
    load_map("B.map");

    EXPECT_EQ(entity_count, 1);
    EXPECT_EQ(player_index, 0);
    EXPECT_EQ(target_index, 0);
    EXPECT_EQ(menu_state, MenuWalking);
    EXPECT_EQ(floating_texts, nullptr);
    const Entity& now = entities[0];
    EXPECT_EQ(now.kind, Hero);
    // Loading does not place the hero: he keeps y 300 although the new map is 5 tiles, 80 pixels,
    // high. State and direction stay as well, and just the frame goes back to 0, so whoever
    // changes the map must set the position.
    EXPECT_EQ(now.y, 300);
    EXPECT_EQ(now.x, 192);
    EXPECT_EQ(now.w, 12);
    EXPECT_EQ(now.h, 4);
    EXPECT_EQ(now.draw_dx, 34);
    EXPECT_EQ(now.draw_dy, 48);
    EXPECT_EQ(now.state, Attack);
    EXPECT_EQ(now.dir, Left);
    EXPECT_EQ(now.frame, 0);
    EXPECT_EQ(now.data, stats);
    EXPECT_EQ(stats->hp, 42);
    // The old slot no longer points at the hero's record.
    EXPECT_EQ(entities[2].data, nullptr);
}

TEST_F(MapLoader, EventsAttachToTheirCellsAndALaterRecordReplacesAnEarlierOne) {
    TestMap m = on_plain_sets(TestMap(6, 4));
    // Cell, type, target cell, trigger, name, value. The last two records share cell (2, 0): the
    // sign comes first in the file, and the shop behind it must be the one left on the cell.
    m.events = {
        {1, 1, Warp, 7, 8, 0, "Next.map", 0},
        {5, 3, Door, 2, 3, 2, "Inn.map", 125},
        {2, 0, Sign, 0, 0, 0, "first.txt", 0},
        {2, 0, Shop, 0, 0, 0, "second.sto", 0},
    };
    write_map("Maps/Events.map", m);
    load_map("Events.map");

    const MapEvent* warp = map_cells[1][1].event;
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->type, Warp);
    EXPECT_EQ(warp->target_x, 7);
    EXPECT_EQ(warp->target_y, 8);
    EXPECT_EQ(warp->trigger, 0);
    EXPECT_STREQ(warp->name, "Next.map");
    const MapEvent* door = map_cells[5][3].event;
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->type, Door);
    EXPECT_EQ(door->trigger, 2);
    EXPECT_EQ(door->value, 125);
    EXPECT_STREQ(door->name, "Inn.map");
    const MapEvent* shop = map_cells[2][0].event;
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->type, Shop);
    EXPECT_STREQ(shop->name, "second.sto");
    EXPECT_EQ(map_cells[0][0].event, nullptr);

    // The next map releases them all.
    write_map("Maps/Plain.map", on_plain_sets(TestMap(6, 4)));
    load_map("Plain.map");
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y) EXPECT_EQ(map_cells[x][y].event, nullptr);
}

TEST_F(MapLoader, AWarpPassingItsOwnNameLoadsTheNextMap) {
    TestMap a = on_plain_sets(TestMap(4, 4));
    a.events = {{1, 1, Warp, 2, 2, 0, "Second.map", 0}};
    write_map("Maps/First.map", a);
    TestMap b = on_plain_sets(TestMap(7, 3));
    // Events of the new map are made after the old ones went, in the same sizes.
    b.events = {{0, 0, Sign, 0, 0, 0, "Elsewhere.map", 0}, {1, 1, Sign, 0, 0, 0, "Nowhere.map", 0}};
    write_map("Maps/Second.map", b);
    load_map("First.map");
    ASSERT_NE(map_cells[1][1].event, nullptr);

    // The argument points into an event of the map being left, which this call releases. load_map
    // has to be done with that name, or hold its own copy, before the event goes; else it could
    // end up reading the name of one of the new map's signs.
    load_map(map_cells[1][1].event->name);
    EXPECT_EQ(map_width, 7);
    EXPECT_EQ(map_height, 3);
    EXPECT_STREQ(current_map_name, "Second.map");
    ASSERT_NE(map_cells[1][1].event, nullptr);
    EXPECT_STREQ(map_cells[1][1].event->name, "Nowhere.map");
}

TEST_F(MapLoader, NamesWithoutANulAreCutAt79AndTrailingBytesAreIgnored) {
    // Fills a name field of 80 bytes to its end, leaving no room for the closing NUL.
    const std::string long_name(80, 'q');
    // Keeps the hero first in depth order, so the one character is found in slot 1 below.
    entities[0].y = 0;
    TestMap m = on_plain_sets(TestMap(2, 2));
    m.music = long_name;   // no such file: the map stays silent
    m.events = {{0, 1, Sign, 0, 0, 0, long_name, 0}};
    m.npcs = {{0, 0, 0, long_name, 0}};
    std::vector<uint8_t> bytes = map_bytes(m);
    bytes.insert(bytes.end(), 100, 0xAB);
    write_file("Maps/Long.map", bytes);
    load_map("Long.map");
    // The last of the 80 bytes gives way to the NUL, for the music, the event and the character's
    // text alike.
    EXPECT_EQ(std::strlen(music_name), 79u);
    EXPECT_EQ(std::string(music_name), long_name.substr(0, 79));
    ASSERT_NE(map_cells[0][1].event, nullptr);
    EXPECT_EQ(std::strlen(map_cells[0][1].event->name), 79u);
    EXPECT_EQ(std::strlen(npc_info(entities[1])->text_file), 79u);
    EXPECT_EQ(current_music, nullptr);
    // The hero and one character: the 100 bytes behind the last record were not read as further
    // entities.
    EXPECT_EQ(entity_count, 2);
}

TEST_F(MapLoader, AnEmptyMapIsValid) {
    // Width 0 times height 7 means no cell records at all; the names follow the two size bytes
    // directly.
    write_map("Maps/Zero.map", on_plain_sets(TestMap(0, 7)));
    load_map("Zero.map");
    EXPECT_EQ(map_width, 0);
    EXPECT_EQ(map_height, 7);
    EXPECT_EQ(entity_count, 1);
}

TEST_F(MapLoader, TheFixtureQuestLoadsAndLintsWithoutErrors) {
    write_fixture_quest(".");
    for (const LintFinding& f : lint_quest("."))
        EXPECT_NE(f.severity, LintError) << f.file << ": " << f.place << ": " << f.message;

    load_map(FIXTURE_START_MAP);
    EXPECT_EQ(map_width, 40);
    EXPECT_EQ(map_height, 30);
    EXPECT_EQ(npc_count, 2);
    EXPECT_EQ(monster_count, 3);
    EXPECT_NE(current_music, nullptr);
    // Index 599 is the last tile: a set of 160 x 960 pixels holds 10 x 60 tiles of 16 x 16.
    EXPECT_NE(tile_sprites[599], nullptr);
    EXPECT_NE(npc_sprite(2, 3, 3), nullptr);
    EXPECT_NE(monster_sprite(1, 9, 3), nullptr);
    EXPECT_EQ(monster_sprite(2, 0, 0), nullptr);
    // Column, row and type of one event of each kind the fixture's start map holds.
    const int types[][3] = {{38, 15, Warp}, {5, 20, Teleport}, {20, 5, Door}, {8, 5, Sign}, {14, 5, Shop}};
    for (const auto& t : types) {
        ASSERT_NE(map_cells[t[0]][t[1]].event, nullptr) << t[2];
        EXPECT_EQ(map_cells[t[0]][t[1]].event->type, t[2]);
    }

    load_map(FIXTURE_SMALL_MAP);
    EXPECT_EQ(map_width, 8);
    EXPECT_EQ(monster_count, 1);
    // The start map had music and this one has none, so the old piece must be gone and not play
    // on.
    EXPECT_EQ(current_music, nullptr);
}

// --- sets and music ---------------------------------------------------------

class MapLoaderSets : public MapLoader {
protected:
    // Each set is a sheet of one colour, so a single pixel tells which picture was loaded. Calling
    // it again overwrites the files on disk but does not touch what is already in memory.
    void write_sets(Rgb tiles, Rgb people, Rgb beasts, const char* beast_file = "Beasts.bmp") {
        write_bmp("Tilesets/Tiles.bmp", 160, 960, tiles);
        write_bmp("Charsets/People.bmp", 100, 160, people);
        write_bmp(std::string("Monstersets/") + beast_file, 240, 600, beasts);
    }
    static TestMap map_naming(const char* beasts, const char* music = "") {
        TestMap m(20, 15);
        m.tileset = "Tiles.bmp";
        m.charset = "People.bmp";
        m.monsterset = beasts;
        m.music = music;
        return m;
    }
    // These three read one pixel from the first sprite of their set; the sprites must be loaded,
    // so a map has to come first.
    static int tile_colour() { return sprite_pixel(tile_sprites[0], 8, 8); }
    static int people_colour() { return sprite_pixel(npc_frames[0], 12, 20); }
    static int beast_colour() { return sprite_pixel(monster_frames[0], 30, 30); }
};

const Rgb RED{248, 0, 0}, GREEN{0, 248, 0}, BLUE{0, 0, 248}, GREY{128, 128, 128};

TEST_F(MapLoaderSets, SetsReloadOnlyWhenTheirNameChanges) {
    write_sets(RED, GREEN, BLUE);
    write_map("Maps/A.map", map_naming("Beasts.bmp"));
    write_map("Maps/B.map", map_naming("Other.bmp"));
    write_bmp("Monstersets/Other.bmp", 240, 600, GREY);

    load_map("A.map");   // the first map loads all three
    EXPECT_EQ(tile_colour(), pixel_of(RED));
    EXPECT_EQ(people_colour(), pixel_of(GREEN));
    EXPECT_EQ(beast_colour(), pixel_of(BLUE));

    // New pictures under the same names: a reload would show them.
    write_sets(GREEN, BLUE, RED);
    // The files now hold other colours, but the names are those already loaded: the old colours
    // prove that the pictures were not read again.
    load_map("A.map");
    EXPECT_EQ(tile_colour(), pixel_of(RED));
    EXPECT_EQ(people_colour(), pixel_of(GREEN));
    EXPECT_EQ(beast_colour(), pixel_of(BLUE));

    load_map("B.map");   // only the monster set differs
    EXPECT_EQ(tile_colour(), pixel_of(RED));
    EXPECT_EQ(people_colour(), pixel_of(GREEN));
    EXPECT_EQ(beast_colour(), pixel_of(GREY));

    // The monster set changes its name from Other.bmp back to Beasts.bmp, so it is read anew and
    // shows the red now on disk. The tile set kept its name throughout and still shows its first
    // red, though its file has been green since.
    load_map("A.map");
    EXPECT_EQ(tile_colour(), pixel_of(RED));
    EXPECT_EQ(beast_colour(), pixel_of(RED));
}

TEST_F(MapLoaderSets, NamesCompareCaseSensitively) {
    write_sets(RED, GREEN, BLUE);
    // Differs from Beasts.bmp in its first letter alone, so the test needs a file system that
    // keeps the two apart.
    write_bmp("Monstersets/beasts.bmp", 240, 600, GREY);
    write_map("Maps/A.map", map_naming("Beasts.bmp"));
    write_map("Maps/B.map", map_naming("beasts.bmp"));
    load_map("A.map");
    load_map("B.map");
    EXPECT_EQ(beast_colour(), pixel_of(GREY));
}

TEST_F(MapLoaderSets, MusicRestartsOnEveryLoadAndAMissingFileIsSilent) {
    write_sets(RED, GREEN, BLUE);
    write_midi_file("Musics/Song.mid", 60);
    write_map("Maps/A.map", map_naming("Beasts.bmp", "Song.mid"));
    write_map("Maps/Quiet.map", map_naming("Beasts.bmp", "Gone.mid"));
    // A real MIDI file outside Musics/. With the file present, silence on Escape.map shows that
    // the name was refused and not merely that nothing was found.
    write_midi_file("Outside.mid", 64);
    write_map("Maps/Escape.map", map_naming("Beasts.bmp", "../Outside.mid"));

    load_map("A.map");
    ASSERT_NE(current_music, nullptr);
    EXPECT_TRUE(track_has_note(current_music, 60));

    // Same map, same name, new file: the music is read again.
    write_midi_file("Musics/Song.mid", 72);
    // Unlike the picture sets, music is read on each load even under an unchanged name: note 72 is
    // in the new file alone.
    load_map("A.map");
    ASSERT_NE(current_music, nullptr);
    EXPECT_TRUE(track_has_note(current_music, 72));

    load_map("Quiet.map");
    EXPECT_EQ(current_music, nullptr);
    // The missing music must not stop the load; the map itself is in place.
    EXPECT_EQ(map_width, 20);

    load_map("Escape.map");
    EXPECT_EQ(current_music, nullptr);
}

// --- bad files --------------------------------------------------------------

struct BadBytes {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;   // part of the refusal
};

// Takes its bytes by value, so the caller's full map stays whole for the next cut. The length must
// not exceed the size, since resize would then add zero bytes instead of cutting.
std::vector<uint8_t> cut_to(std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
}

std::vector<BadBytes> bad_maps() {
    TestMap base(3, 2);
    base.events = {{2, 1, Sign, 0, 0, 0, "s.txt", 0}};
    base.npcs = {{0, 0, 0, "", 0}};
    base.monsters = {{0, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
    // The parts fix where the cuts below fall: cells from 2, names from 44, event count at 364,
    // the event from 366, character count at 454, the character from 455, monster count at 541,
    // the monster from 542 to the end at 561.
    const std::vector<uint8_t> full = map_bytes(base);   // 2+42+320+2+88+1+86+1+19
    TestMap outside_x = base;
    // Columns of the 3 x 2 map run from 0 to 2, so 3 is the first one outside; row 2 below is the
    // same for the rows.
    outside_x.events[0].x = 3;
    TestMap outside_y = base;
    outside_y.events[0].y = 2;
    // A map without cells has no place for an event, so even cell (0, 0) must be refused.
    TestMap empty_with_event(0, 0);
    empty_with_event.events = {{0, 0, Warp, 0, 0, 0, "x", 0}};
    TestMap crowd(3, 2);
    // 20 and 13 are each within the limit of 32; the sum of 33 is what must be refused.
    crowd.npcs.assign(20, TestNpc{0, 0, 0, "", 0});
    crowd.monsters.assign(13, TestMonster{0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    // Each cut lands inside the part its message names: 44 + 100 = 144 is past the first name,
    // which ends at 124, and inside the second. 366 + 88 = 454 ends just before the character
    // count. The death test below picks entries by index, so new cases belong at the end.
    return {
        {"one byte", {3}, "ends inside the map size"},
        {"cells cut", cut_to(full, 30), "offset 2: file ends inside the cell records"},
        {"names cut", cut_to(full, 44 + 100), "ends inside the character set name"},
        {"events cut", cut_to(full, 366 + 50), "ends inside the event records"},
        {"no character count", cut_to(full, 366 + 88), "ends inside the character count"},
        {"characters cut", cut_to(full, 366 + 88 + 1 + 40), "ends inside the character records"},
        {"monsters cut", cut_to(full, full.size() - 1), "ends inside the monster records"},
        {"event right of the map", map_bytes(outside_x), "offset 366: event cell (3, 1) lies outside the 3 x 2 map"},
        {"event below the map", map_bytes(outside_y), "outside the 3 x 2 map"},
        {"event on an empty map", map_bytes(empty_with_event), "outside the 0 x 0 map"},
        {"33 entities", map_bytes(crowd), "holds 20 characters and 13 monsters; at most 32 fit"},
    };
}

TEST(MapValidation, RefusesEveryInconsistentFileAndSaysWhy) {
    for (const BadBytes& c : bad_maps()) {
        std::string err;
        EXPECT_FALSE(validate_map_bytes(c.bytes.data(), (long)c.bytes.size(), err)) << c.what;
        // Refusing is not enough: the message must name the right part, which also shows that the
        // parts are checked in the order of the file.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
}

TEST(MapValidation, AcceptsCompleteFilesWithTrailingBytesAndThirtyTwoEntities) {
    TestMap m(3, 2);
    // 16 and 16 make exactly 32, the most that is accepted; the crowd of 33 above is the other
    // side of the limit.
    m.npcs.assign(16, TestNpc{0, 0, 0, "", 0});
    m.monsters.assign(16, TestMonster{0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    m.events = {{2, 1, Warp, 0, 0, 0, "x", 0}};
    std::vector<uint8_t> b = map_bytes(m);
    std::string err;
    EXPECT_TRUE(validate_map_bytes(b.data(), (long)b.size(), err)) << err;
    // Bytes behind the last monster do not count against the file, however many: the counts say
    // where it ends.
    b.insert(b.end(), 1000, 0xFF);
    EXPECT_TRUE(validate_map_bytes(b.data(), (long)b.size(), err)) << err;
    std::vector<uint8_t> empty = map_bytes(TestMap(0, 0));
    EXPECT_TRUE(validate_map_bytes(empty.data(), (long)empty.size(), err)) << err;
}

class MapLoaderDeath : public MapLoader {
protected:
    void SetUp() override {
        // In this style GoogleTest starts the test program afresh for each death check and runs
        // the test up to it, so SetUp and the files written before the check are made again in the
        // child.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        MapLoader::SetUp();
    }
};

// Puts a backslash before characters with a meaning in regular expressions, so a message matches
// as plain text: 'cell (3, 1)' becomes 'cell \(3, 1\)' and its brackets are not taken for a group.
std::string regex_quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr(".()[]{}*+?^$|\\", c)) out += '\\';
        out += c;
    }
    return out;
}

TEST_F(MapLoaderDeath, ABadFileEndsTheGameNamingTheFileAndTheFault) {
    const std::vector<BadBytes> cases = bad_maps();
    // The numbers are positions in bad_maps, counted from 0, and go wrong if entries are put in
    // before them.
    for (size_t i : {1u, 7u, 10u}) {   // short, event outside, too many entities
        write_file("Maps/Bad.map", cases[i].bytes);
        EXPECT_EXIT(load_map("Bad.map"), ::testing::ExitedWithCode(1),
                    regex_quoted(std::string("Cannot use file: ./Maps/Bad.map ") + cases[i].message))
            << cases[i].what;
    }
}

TEST_F(MapLoaderDeath, AMissingMapShowsItsAlertAndEndsTheGame) {
    // Two lines are expected in a row on the error stream: the plain message, then the alert box
    // with its texts and its button separated by '|'. The backslashes keep dots, brackets and bars
    // from acting as pattern signs.
    EXPECT_EXIT(load_map("Nowhere.map"), ::testing::ExitedWithCode(1),
                "Cannot find file: \\./Maps/Nowhere\\.map as a map\n"
                "engine: alert box \\[Cannot find file:\\|\\./Maps/Nowhere\\.map\\|as a map\\|Ok\\]");
}

TEST_F(MapLoaderDeath, ANameLeavingTheMapsFolderIsAMissingMap) {
    // A sound map just outside the folder, so the refusal comes from the name. Maps/Ok.map makes
    // sure that Maps/ exists and '../Outside.map' could be reached through it.
    write_map("Outside.map", TestMap(2, 2));
    write_map("Maps/Ok.map", on_plain_sets(TestMap(2, 2)));
    // A relative way out, an absolute path, a way out through a subfolder and an empty name end
    // the same way as a map that is not there.
    for (const char* name : {"../Outside.map", "/etc/passwd", "sub/../../Outside.map", ""})
        EXPECT_EXIT(load_map(name), ::testing::ExitedWithCode(1), "as a map") << name;
}

TEST_F(MapLoaderDeath, AMissingOrUnsafeTilesetEndsTheGameNamingTheFile) {
    TestMap m = on_plain_sets(TestMap(2, 2));
    m.tileset = "Missing.bmp";
    write_map("Maps/A.map", m);
    EXPECT_EXIT(load_map("A.map"), ::testing::ExitedWithCode(1),
                "Cannot use file: \\./Tilesets/Missing\\.bmp is missing");
    // The picture exists and has the size of a tile set, so the second refusal can come from its
    // place alone; its message differs from that of the missing file above.
    write_bmp("Outside.bmp", 160, 960, GREY);
    m.tileset = "../Outside.bmp";
    write_map("Maps/B.map", m);
    EXPECT_EXIT(load_map("B.map"), ::testing::ExitedWithCode(1), "outside its folder");
}

TEST_F(MapLoaderDeath, AMissingMonsterSetShowsItsAlert) {
    TestMap m = on_plain_sets(TestMap(2, 2));
    m.monsterset = "NoBeasts.bmp";
    write_map("Maps/A.map", m);
    // A missing monster set is reported in the words of the missing map, 'Cannot find file ... as
    // a', where a missing tile set says 'Cannot use file'.
    EXPECT_EXIT(load_map("A.map"), ::testing::ExitedWithCode(1),
                "Cannot find file: \\./Monstersets/NoBeasts\\.bmp as a monsterset");
}

}  // namespace
