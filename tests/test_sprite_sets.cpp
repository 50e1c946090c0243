// Sprite sets: how each sheet is cut, the table limits and missing sheets.
#include <allegro.h>

#include <gtest/gtest.h>

#include "base/state.h"
#include "support/fixture.h"
#include "world/sprites.h"

namespace {

// The sprite tables are globals that outlive a test, so the world is reset on both sides of each
// one; a slot left filled by an earlier sheet would spoil the checks for null.
class SpriteSets : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { reset_world(); }
    void TearDown() override { reset_world(); }
};

// The colour write_cell_sheet gave the sheet cell whose corner is (x, y).
int sheet_colour(int sheet_w, int cw, int ch, int x, int y) {
    // Returns a screen pixel value, not an RGB triple, so it can be compared directly with what
    // sprite_pixel reads. The corner must be given in sheet coordinates, and cw and ch must match
    // those the sheet was written with.
    return pixel_of(cell_rgb(cell_index(sheet_w, cw, ch, x, y)));
}

TEST_F(SpriteSets, ThePlayerSetIsAlwaysSixtyEightCellsOf80By60) {
    // 320 / 80 gives the 4 direction columns and 1020 / 60 the 17 rows, so this sheet fills the 68
    // cells exactly.
    write_cell_sheet("Playersets/Hero.bmp", 320, 1020, 80, 60);
    load_player_set("Hero.bmp");
    for (int r = 0; r < PLAYER_ROWS; ++r)
        for (int c = 0; c < DIRECTIONS; ++c) {
            RLE_SPRITE* s = player_sprite(r, c);
            ASSERT_NE(s, nullptr) << r << "," << c;
            // The table is row-major with four directions to a row: row 16, direction 3 is entry
            // 16 * 4 + 3 = 67, the last one.
            EXPECT_EQ(s, player_frames[r * 4 + c]);
            EXPECT_EQ(s->w, 80);
            EXPECT_EQ(s->h, 60);
            EXPECT_EQ(sprite_pixel(s, 40, 30), sheet_colour(320, 80, 60, 80 * c, 60 * r)) << r << "," << c;
        }

    // One cell's picture: the other 67 are squares of colour 0.
    write_bmp("Playersets/Tiny.bmp", 80, 60, Rgb{0, 248, 0});
    // Loaded straight over the first set, with no unload between.
    load_player_set("Tiny.bmp");
    int cells = 0;
    for (RLE_SPRITE* s : player_frames) cells += s != nullptr;
    EXPECT_EQ(cells, 68);
    // (79, 59) is the far corner of the only cell the sheet covers. The next cell starts at x =
    // 80, just past the sheet, and must read as opaque colour 0, not as the -1 of a transparent
    // pixel.
    EXPECT_EQ(sprite_pixel(player_sprite(0, 0), 79, 59), pixel_of(Rgb{0, 248, 0}));
    EXPECT_EQ(sprite_pixel(player_sprite(0, 1), 0, 0), 0);
    EXPECT_EQ(sprite_pixel(player_sprite(16, 3), 79, 59), 0);
}

TEST_F(SpriteSets, CharacterRowsFollowTheSheetHeight) {
    // 480 / 40 is 12 rows, and a kind takes 4 of them, so the sheet holds kinds 0 to 2.
    write_cell_sheet("Charsets/Three.bmp", 100, 480, 25, 40);
    load_char_set("Three.bmp");
    for (int kind = 0; kind < 3; ++kind)
        for (int f = 0; f < 4; ++f)
            for (int d = 0; d < 4; ++d) {
                RLE_SPRITE* s = npc_sprite(kind, f, d);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->w, 25);
                EXPECT_EQ(s->h, 40);
                // The kind and frame together pick the sheet row: kind 2, frame 3 is row 2 * 4 + 3
                // = 11, whose corner lies at y = 440.
                EXPECT_EQ(sprite_pixel(s, 12, 20), sheet_colour(100, 25, 40, 25 * d, 40 * (kind * 4 + f)));
            }
    // Rows past the sheet stay null here, unlike the player set, which fills them with blank
    // squares.
    for (int row = 12; row < NPC_ROWS; ++row)
        for (int d = 0; d < 4; ++d) EXPECT_EQ(npc_frames[row * 4 + d], nullptr) << row;
    EXPECT_EQ(npc_sprite(3, 0, 0), nullptr);

    // A shorter sheet after a taller one: the rows it lacks are none.
    write_cell_sheet("Charsets/One.bmp", 100, 160, 25, 40);
    // 160 / 40 leaves 4 rows, one kind. Kinds 1 and 2 were loaded a moment ago, so a loader that
    // only wrote the rows it found would leave them behind.
    load_char_set("One.bmp");
    EXPECT_NE(npc_sprite(0, 3, 3), nullptr);
    EXPECT_EQ(npc_sprite(1, 0, 0), nullptr);
    EXPECT_EQ(npc_sprite(2, 3, 3), nullptr);
}

TEST_F(SpriteSets, ACharacterSheetTallerThanFortyRowsFillsTheTableOnly) {
    // The sheet has 44 rows. Kind 9, frame 3 is row 39, the last one kept; kind 10 would begin at
    // row 40 and has to be refused although the sheet has a picture there.
    write_cell_sheet("Charsets/Tall.bmp", 100, 40 * 44, 25, 40);
    load_char_set("Tall.bmp");
    EXPECT_NE(npc_sprite(9, 3, 3), nullptr);
    EXPECT_EQ(sprite_pixel(npc_sprite(9, 3, 3), 12, 20), sheet_colour(100, 25, 40, 75, 40 * 39));
    EXPECT_EQ(npc_sprite(10, 0, 0), nullptr);
}

TEST_F(SpriteSets, MonsterKindsAre240PixelBlocks) {
    // 500 pixels hold two whole blocks of 240; the 20 left over must not make a third kind.
    write_cell_sheet("Monstersets/Two.bmp", 500, 600, 60, 60);
    load_monster_set("Two.bmp");
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < MONSTER_ROWS; ++r)
            for (int d = 0; d < 4; ++d) {
                RLE_SPRITE* s = monster_sprite(k, r, d);
                ASSERT_NE(s, nullptr) << k << "," << r << "," << d;
                // A kind takes 10 rows of 4 directions, 40 entries: kind 1, row 2, direction 3 is
                // entry 40 + 8 + 3 = 51.
                EXPECT_EQ(s, monster_frames[k * 40 + r * 4 + d]);
                EXPECT_EQ(sprite_pixel(s, 30, 30), sheet_colour(500, 60, 60, 240 * k + 60 * d, 60 * r));
            }
    for (int i = 80; i < MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS; ++i) EXPECT_EQ(monster_frames[i], nullptr) << i;

    // One pixel short of a block, so there are no kinds at all, and the two loaded before must be
    // gone as well.
    write_cell_sheet("Monstersets/Narrow.bmp", 239, 600, 60, 60);
    load_monster_set("Narrow.bmp");
    for (RLE_SPRITE* s : monster_frames) ASSERT_EQ(s, nullptr);

    write_cell_sheet("Monstersets/Wide.bmp", 240 * 5, 300, 60, 60);   // five kinds, half height
    load_monster_set("Wide.bmp");
    // The width alone decides which kinds exist. Row 9 starts at y = 540, below the 300 pixel
    // sheet, so its frame is present but blank.
    EXPECT_NE(monster_sprite(3, 9, 3), nullptr);
    EXPECT_EQ(sprite_pixel(monster_sprite(3, 9, 3), 30, 30), 0);   // below the sheet
    // Row 4, at y = 240, is the last one the half-height sheet covers. Kind 3 starts at x = 720
    // and direction 3 adds 180. The fifth kind is dropped because the table ends at kind 3.
    EXPECT_EQ(sprite_pixel(monster_sprite(3, 4, 3), 30, 30), sheet_colour(1200, 60, 60, 720 + 180, 240));
    EXPECT_EQ(monster_sprite(4, 0, 0), nullptr);
}

TEST_F(SpriteSets, DialogPiecesAndTheMagicSheet) {
    // Three columns by five rows of 16 pixel pieces.
    write_cell_sheet("Dialogsets/Box.bmp", 48, 80, 16, 16);
    load_dialog_set("Box.bmp");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) {
            ASSERT_NE(dialog_pieces[r * 3 + c], nullptr);
            EXPECT_EQ(sprite_pixel(dialog_pieces[r * 3 + c], 8, 8), sheet_colour(48, 16, 16, 16 * c, 16 * r));
        }

    // The magic set stays one uncut bitmap, so its size simply follows the file, and a second load
    // replaces the first.
    write_bmp("Magicsets/Gem.bmp", 60, 720, Rgb{0, 0, 248});
    load_magic_set("Gem.bmp");
    ASSERT_NE(magic_sheet, nullptr);
    EXPECT_EQ(magic_sheet->w, 60);
    EXPECT_EQ(magic_sheet->h, 720);
    write_bmp("Magicsets/Other.bmp", 30, 90, Rgb{0, 0, 248});
    load_magic_set("Other.bmp");
    EXPECT_EQ(magic_sheet->h, 90);
    unload_magic_set();
    EXPECT_EQ(magic_sheet, nullptr);
}

TEST_F(SpriteSets, UnloadingEmptiesEveryTable) {
    write_cell_sheet("Playersets/P.bmp", 320, 1020, 80, 60);
    write_cell_sheet("Charsets/C.bmp", 100, 480, 25, 40);
    write_cell_sheet("Monstersets/M.bmp", 960, 600, 60, 60);
    write_cell_sheet("Dialogsets/D.bmp", 48, 80, 16, 16);
    load_player_set("P.bmp");
    load_char_set("C.bmp");
    load_monster_set("M.bmp");
    load_dialog_set("D.bmp");
    unload_player_set();
    unload_char_set();
    unload_monster_set();
    unload_dialog_set();
    for (RLE_SPRITE* s : player_frames) ASSERT_EQ(s, nullptr);
    for (RLE_SPRITE* s : npc_frames) ASSERT_EQ(s, nullptr);
    for (RLE_SPRITE* s : monster_frames) ASSERT_EQ(s, nullptr);
    for (RLE_SPRITE* s : dialog_pieces) ASSERT_EQ(s, nullptr);
}

TEST_F(SpriteSets, LookupsRefuseIndexesPastTheTables) {
    write_cell_sheet("Playersets/P.bmp", 320, 1020, 80, 60);
    // Forty rows fill the character table, so a null below comes from the range check and not from
    // an empty slot.
    write_cell_sheet("Charsets/C.bmp", 100, 40 * 40, 25, 40);
    write_cell_sheet("Monstersets/M.bmp", 960, 600, 60, 60);
    load_player_set("P.bmp");
    load_char_set("C.bmp");
    load_monster_set("M.bmp");
    EXPECT_NE(player_sprite(16, 3), nullptr);
    EXPECT_NE(npc_sprite(9, 3, 3), nullptr);
    EXPECT_NE(monster_sprite(3, 9, 3), nullptr);
    // Each index must be checked by itself. {0, 4, 0} would work out to entry 16, a loaded frame
    // of kind 1, if only the final offset were tested.
    const struct { int a, b, c; } bad_npc[] = {{-1, 0, 0}, {10, 0, 0}, {0, 4, 0}, {0, -1, 0}, {0, 0, 4}, {0, 0, -1}, {255, 3, 3}};
    for (auto& b : bad_npc) EXPECT_EQ(npc_sprite(b.a, b.b, b.c), nullptr) << b.a << "," << b.b << "," << b.c;
    const struct { int a, b, c; } bad_monster[] = {{-1, 0, 0}, {4, 0, 0}, {0, 10, 0}, {0, -1, 0}, {0, 0, 4}, {0, 0, -1}};
    for (auto& b : bad_monster)
        EXPECT_EQ(monster_sprite(b.a, b.b, b.c), nullptr) << b.a << "," << b.b << "," << b.c;
    // {0, 4} would likewise land on row 1, direction 0, while {17, 0} is entry 68, one past the
    // end.
    for (auto rd : {std::pair<int, int>{17, 0}, {-1, 0}, {0, 4}, {0, -1}, {27, 3}})
        EXPECT_EQ(player_sprite(rd.first, rd.second), nullptr) << rd.first << "," << rd.second;
}

TEST_F(SpriteSets, MissingSheetsEndTheGame) {
    // The threadsafe style starts the test program afresh for each death check, so the child runs
    // this body from the top in its own process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected text is a regular expression, hence the escaped dots. The monster loader words
    // its message differently from the other four.
    EXPECT_EXIT(load_monster_set("None.bmp"), ::testing::ExitedWithCode(1),
                "Cannot find file: \\./Monstersets/None\\.bmp as a monsterset");
    EXPECT_EXIT(load_monster_set("../None.bmp"), ::testing::ExitedWithCode(1), "as a monsterset");
    struct Case {
        void (*load)(const char*);
        const char* path;
    };
    const Case cases[] = {{load_player_set, "\\./Playersets/None\\.bmp"},
                          {load_char_set, "\\./Charsets/None\\.bmp"},
                          {load_dialog_set, "\\./Dialogsets/None\\.bmp"},
                          {load_magic_set, "\\./Magicsets/None\\.bmp"}};
    for (const Case& c : cases)
        EXPECT_EXIT(c.load("None.bmp"), ::testing::ExitedWithCode(1),
                    std::string("Cannot use file: ") + c.path + " is missing");
    // This path leads back into the right folder, yet it is refused for its form, before the file
    // is reported missing.
    EXPECT_EXIT(load_char_set("../Charsets/None.bmp"), ::testing::ExitedWithCode(1), "outside its folder");
}

TEST_F(SpriteSets, TheFixtureHeroSwingsABladeOnItsFacingSide) {
    write_fixture_quest(".");
    load_player_set("KestorSword.bmp");
    // Inside each direction's weapon zone an attack frame is opaque; a
    // standing frame is not.
    const struct { int dir, x, y; } probes[] = {{0, 40, 55}, {1, 10, 36}, {2, 40, 10}, {3, 70, 36}};
    for (const auto& p : probes)
        for (int row = 7; row <= 10; ++row) {
            // sprite_pixel gives -1 for a transparent pixel, so rows 7 to 10 must be painted here
            // and row 0 must not.
            EXPECT_NE(sprite_pixel(player_sprite(row, p.dir), p.x, p.y), -1) << row << "," << p.dir;
            EXPECT_EQ(sprite_pixel(player_sprite(0, p.dir), p.x, p.y), -1) << p.dir;
        }
}

}  // namespace
