// Text pages and talking: the pager, the page bitmap, the modal paging on the
// virtual clock and which character answers the talk key.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "platform/i_system.h"
#include "quest/run_script.h"
#include "core/startup.h"
#include "entities/entity.h"
#include "entities/talk.h"
#include "render/render.h"
#include "render/text_box.h"
#include "support/fixture.h"
#include "world/sprites.h"

namespace {

// ---------------------------------------------------------------------------
// The pager, without waiting

struct PagingCase {
    const char* what;
    std::string text;
    // Characters on each page in order; a final 0 is an empty last page.
    std::vector<int> page_counts;
};

std::string repeat(char c, int n) { return std::string((size_t)n, c); }

class TextPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(TextPaging, SplitsIntoPagesOf84) {
    const PagingCase& pc = GetParam();
    auto pages = split_text_pages(reinterpret_cast<const unsigned char*>(pc.text.data()),
                                  pc.text.size());
    std::vector<int> counts;
    // Only the lengths are compared here; the test after the cases looks at the characters
    // themselves.
    for (const TextPage& p : pages) counts.push_back(p.count);
    EXPECT_EQ(counts, pc.page_counts);
}

// A full page is closed at once, so 84 characters give {84, 0} and 85 give {84, 1}. CR LF takes
// one position: "ab\r\ncd" is six bytes but counts 5, and 83 letters with CR LF are 85 bytes that
// fill exactly one page.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextPaging,
    ::testing::Values(
        PagingCase{"thirty", repeat('a', 30), {30}},
        PagingCase{"exactly_one_page", repeat('a', 84), {84, 0}},
        PagingCase{"exactly_two_pages", repeat('a', 168), {84, 84, 0}},
        PagingCase{"one_over", repeat('a', 85), {84, 1}},
        PagingCase{"empty", "", {0}},
        PagingCase{"line_break_is_one_position", "ab\ncd", {5}},
        PagingCase{"crlf_counts_once", "ab\r\ncd", {5}},
        PagingCase{"lone_cr_stays", "ab\rcd", {5}},
        PagingCase{"crlf_at_page_end", repeat('a', 83) + "\r\n", {84, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TextPager, KeepsCharactersInOrderWithCrLfFolded) {
    // The x's take positions 0 to 82 and the folded break takes 83, the last on the page. Were the
    // CR kept, the LF would slip to the second page and its count would be 3.
    const std::string text = repeat('x', 83) + "\r\nyz";
    auto pages = split_text_pages(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].chars[82], 'x');
    EXPECT_EQ(pages[0].chars[83], '\n');
    EXPECT_EQ(pages[1].count, 2);
    EXPECT_EQ(pages[1].chars[0], 'y');
    EXPECT_EQ(pages[1].chars[1], 'z');
}

TEST(TextPager, FileReaderFoldsCrLfLikeTheByteReader) {
    TempDir dir;
    write_text_file("t.txt", "a\r\nb\rc\r\n");
    FILE* f = std::fopen("t.txt", "r");
    ASSERT_NE(f, nullptr);
    TextReader r = text_reader_file(f);
    std::vector<int> got;
    // Eight bytes give six characters. After the lone CR the reader must still hand on the 'c'
    // that follows it, and the last CR LF has to fold right at the end of the file. A negative
    // value ends the loop.
    for (int c; (c = read_text_char(r)) >= 0;) got.push_back(c);
    std::fclose(f);
    EXPECT_EQ(got, (std::vector<int>{'a', '\n', 'b', '\r', 'c', '\n'}));
}

// ---------------------------------------------------------------------------
// Page bitmaps

RLE_SPRITE* solid_sprite(Rgb c) {
    // get_rle_sprite makes its own copy of the pixels, so the bitmap can be destroyed at once. The
    // sprite belongs to the caller.
    BITMAP* b = create_bitmap(16, 16);
    clear_to_color(b, pixel_of(c));
    RLE_SPRITE* s = get_rle_sprite(b);
    destroy_bitmap(b);
    return s;
}

// Pieces use cells 200 to 214 and glyphs 0 to 95, so the two never share a cell number; 'A' (65)
// is glyph cell 33.
Rgb piece_rgb(int r, int c) { return cell_rgb(200 + r * 3 + c); }
Rgb glyph_rgb(unsigned char code) { return cell_rgb(code - 32); }

// Test pictures for the frame pieces and the big font: every piece and
// every glyph cell one solid colour of its own.
class TextPictures : public ::testing::Test {
protected:
    void SetUp() override {
        saved_font = big_font_bitmap;
        // Sixteen columns by six rows of 16 x 16 cells, for codes 32 to 127. 'A' is cell 33:
        // column 1, row 2, so x 16..31 and y 32..47.
        big_font_bitmap = create_bitmap(256, 96);
        for (int n = 0; n < 96; ++n)
            rectfill(big_font_bitmap, 16 * (n % 16), 16 * (n / 16), 16 * (n % 16) + 15,
                     16 * (n / 16) + 15, pixel_of(cell_rgb(n)));
        // Has to come before the slots are filled, or the sprites already in them would be lost.
        unload_dialog_set();
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c) dialog_pieces[r * 3 + c] = solid_sprite(piece_rgb(r, c));
    }
    void TearDown() override {
        unload_dialog_set();
        // The test font goes first, while big_font_bitmap still points at it; only then is the
        // saved pointer put back.
        destroy_bitmap(big_font_bitmap);
        big_font_bitmap = saved_font;
    }
    static int px(BITMAP* b, int x, int y) { return getpixel(b, x, y); }
    BITMAP* saved_font = nullptr;
};

TEST_F(TextPictures, FramePiecesCoverEachRow) {
    BITMAP* page = build_text_page(nullptr, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->w, TEXT_BOX_W);
    EXPECT_EQ(page->h, TEXT_BOX_H);
    for (int r = 0; r < 5; ++r) {
        // The middle of a 16 pixel row. The x values probed below are both sides of each seam:
        // left piece 0..15, the middle one repeated over 16..303, right piece 304..319.
        int y = 16 * r + 8;
        EXPECT_EQ(px(page, 0, y), pixel_of(piece_rgb(r, 0))) << "row " << r;
        EXPECT_EQ(px(page, 15, y), pixel_of(piece_rgb(r, 0))) << "row " << r;
        EXPECT_EQ(px(page, 16, y), pixel_of(piece_rgb(r, 1))) << "row " << r;
        EXPECT_EQ(px(page, 303, y), pixel_of(piece_rgb(r, 1))) << "row " << r;
        EXPECT_EQ(px(page, 304, y), pixel_of(piece_rgb(r, 2))) << "row " << r;
        EXPECT_EQ(px(page, 319, y), pixel_of(piece_rgb(r, 2))) << "row " << r;
    }
    destroy_bitmap(page);
}

TEST_F(TextPictures, GlyphsAdvanceTenAndWrapAfter28) {
    std::string text;
    // Codes start at 33 and do not repeat within a page of 84, so a glyph drawn at the wrong
    // position shows a wrong colour.
    for (int n = 0; n < TEXT_PAGE_CHARS; ++n) text.push_back((char)('!' + n % 90));
    BITMAP* page = build_text_page(reinterpret_cast<const unsigned char*>(text.data()), (int)text.size());
    ASSERT_NE(page, nullptr);
    struct Spot { int n, x, y; };
    for (Spot s : {Spot{0, 16, 16}, Spot{1, 26, 16}, Spot{27, 286, 16}, Spot{28, 16, 32},
                   Spot{56, 16, 48}, Spot{83, 286, 48}}) {
        // x + 5 lies left of the next glyph, which overlaps this one from x + 10.
        EXPECT_EQ(px(page, s.x + 5, s.y + 8), pixel_of(glyph_rgb((unsigned char)text[s.n])))
            << "character " << s.n;
        // These functions have to agree with the places where the page was really drawn.
        EXPECT_EQ(text_glyph_x(s.n), s.x);
        EXPECT_EQ(text_glyph_y(s.n), s.y);
    }
    // Line 3 (y 64..79) is the bottom frame only.
    EXPECT_EQ(px(page, 21, 72), pixel_of(piece_rgb(4, 1)));
    destroy_bitmap(page);
}

TEST_F(TextPictures, ControlAndHighCodesDrawNothingButTakeAPosition) {
    // The four positions start at x 16, 26, 36 and 46. The font picture has cells only for codes
    // 32 to 127, so of these only 'A' is drawn.
    const unsigned char text[] = {'\n', 200, 'A', '\t'};
    BITMAP* page = build_text_page(text, 4);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(px(page, 21, 24), pixel_of(piece_rgb(1, 1)));   // the frame shows through
    EXPECT_EQ(px(page, 31, 24), pixel_of(piece_rgb(1, 1)));
    EXPECT_EQ(px(page, 41, 24), pixel_of(glyph_rgb('A')));
    // The tab starts at 46, but the usual probe at 51 would still hit the 16 pixel wide 'A', which
    // covers 36..51; 55 lies clear of it.
    EXPECT_EQ(px(page, 55, 24), pixel_of(piece_rgb(1, 1)));
    destroy_bitmap(page);
}

TEST_F(TextPictures, MissingPiecesAndFontLeaveTheMaskColour) {
    destroy_rle_sprite(dialog_pieces[1 * 3 + 1]);
    // Cleared so that the unload in TearDown does not meet a sprite that is already destroyed.
    dialog_pieces[1 * 3 + 1] = nullptr;
    BITMAP* font = big_font_bitmap;
    big_font_bitmap = nullptr;
    const unsigned char text[] = {'A'};
    BITMAP* page = build_text_page(text, 1);
    // Put back before the assertion: a failing ASSERT leaves the test at once, and TearDown would
    // then find no font to destroy.
    big_font_bitmap = font;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(px(page, 21, 24), bitmap_mask_color(page));
    EXPECT_EQ(px(page, 8, 24), pixel_of(piece_rgb(1, 0)));
    destroy_bitmap(page);
}

// ---------------------------------------------------------------------------
// Paging a file on the virtual clock, and talking

class TalkWorld : public TextPictures {
protected:
    void SetUp() override {
        i_reset_virtual();
        // Comes before any picture is made, because Allegro's create_bitmap uses the colour depth
        // in force at that moment.
        ASSERT_TRUE(i_open_display(16, 1, 320, 240));
        reset_world();
        TextPictures::SetUp();
        saved_filter = filter_mode;
        filter_mode = FilterNormal;
        back_buffer = create_bitmap(352, 272);
        filter_buffer = create_bitmap(640, 480);
        // create_bitmap leaves the pixels undefined, so the buffer is cleared to start from a
        // known picture.
        clear_bitmap(back_buffer);
        // Three pages: 'A' fills the first, 'B' the second, the third is empty.
        write_text_file("Texts/Three.txt", repeat('A', 84) + repeat('B', 84));
        write_text_file("Texts/Hello.txt", "Hello");
    }
    void TearDown() override {
        TextPictures::TearDown();
        // A test that stops in the middle of a text can leave its page here.
        if (pending_text_box) destroy_bitmap(pending_text_box);
        pending_text_box = nullptr;
        destroy_bitmap(back_buffer);
        destroy_bitmap(filter_buffer);
        back_buffer = filter_buffer = nullptr;
        filter_mode = saved_filter;
        reset_world();
        i_close();
        i_reset_virtual();
    }
    // Each line is a number of ticks and the keys held during them, '-' for none: "6 -\n3 Z"
    // leaves the keys alone for six ticks and then holds Z for three. A failed parse ends only
    // this helper, so the test goes on without a script.
    void script(const std::string& text) {
        std::vector<ScriptStep> steps;
        std::string err;
        ASSERT_TRUE(parse_run_script(text, steps, err)) << err;
        i_set_script(steps);
    }
    // The first glyph of the page last shown on the screen.
    int shown() { return getpixel(i_present_target(), 21, 24); }
    // A character in slot `slot` with a box of 12 x 8 at (x, y).
    Entity& character(int slot, int x, int y, const char* text = "Hello.txt") {
        Entity& c = entities[slot];
        c = Entity{};
        c.x = (uint16_t)x;
        c.y = (uint16_t)y;
        c.w = 12;
        c.h = 8;
        c.dir = Down;
        c.kind = Character;
        c.data = new_npc_info(0, text);
        // The count only grows, so slots may be filled in any order. A slot skipped on the way is
        // counted with whatever it holds.
        if (entity_count <= slot) entity_count = (uint8_t)(slot + 1);
        return c;
    }
    // As a member it exists before SetUp writes the texts and goes only after TearDown.
    TempDir dir;
    uint8_t saved_filter = 0;
};

TEST_F(TalkWorld, MissingOrUnsafeFileShowsNothing) {
    EXPECT_FALSE(show_text_file("Nothing.txt"));
    // Texts/Hello.txt does exist, so it is the way out through ".." that is refused.
    EXPECT_FALSE(show_text_file("../Texts/Hello.txt"));
    EXPECT_FALSE(show_text_file(""));
    EXPECT_EQ(i_virtual_time(), 0);
    EXPECT_EQ(pending_text_box, nullptr);
}

TEST_F(TalkWorld, AFolderIsAMissingFile) {
    write_text_file("Texts/sub/Inner.txt", "Hello");
    script("100 Z");
    for (const char* name : {".", "sub", "sub/"}) {
        EXPECT_FALSE(show_text_file(name)) << name;
        EXPECT_EQ(i_virtual_time(), 0) << name;
        EXPECT_EQ(pending_text_box, nullptr) << name;
    }
    // A file inside the folder still opens, so a slash in the name is not what made the others
    // fail. The script is there for this call.
    EXPECT_TRUE(show_text_file("sub/Inner.txt"));
}

TEST_F(TalkWorld, HeldZTurnsOnePagePerPress) {
    // The press that opened the text (taken by the walking keys) turns no
    // page however long it is held.
    script("100 Z");
    // Takes the opening press, as walking would. Without this line the same script turns one page,
    // as the one_long_press case shows.
    ASSERT_TRUE(i_key_pressed(KEY_Z));
    EXPECT_TRUE(show_text_file("Three.txt"));
    EXPECT_EQ(shown(), pixel_of(glyph_rgb('A')));
    EXPECT_EQ(pending_text_box, nullptr);            // drawn and released
}

struct PressCase {
    const char* what;
    const char* keys;
    char page_left_on;   // first character of the page on screen, 0 for the empty page
};

// Uses WithParamInterface because TalkWorld already derives from ::testing::Test; TestWithParam
// would bring in that base a second time.
class TextKeys : public TalkWorld, public ::testing::WithParamInterface<PressCase> {};

TEST_P(TextKeys, ShortPressTurnsOnePage) {
    script(GetParam().keys);
    EXPECT_TRUE(show_text_file("Three.txt"));
    char c = GetParam().page_left_on;
    EXPECT_EQ(shown(), c ? pixel_of(glyph_rgb((unsigned char)c)) : pixel_of(piece_rgb(1, 1)));
}

// One press leads from 'A' to 'B' and two lead to the empty third page. Two taps within one tick
// still count as two, so presses have to be counted and not merely noted. A single idle tick
// between two long holds is enough to make the second a new press.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextKeys,
    ::testing::Values(
        // The timeline ends while the first page waits: paging stops there.
        PressCase{"never_pressed", "30 -", 'A'},
        PressCase{"one_short_press", "6 -\n3 Z\n30 -", 'B'},
        // A press inside the page's pause is taken when the wait begins.
        PressCase{"released_within_200ms", "1 Z\n30 -", 'B'},
        PressCase{"tapped_within_200ms", "1 Z*\n30 -", 'B'},
        PressCase{"two_taps_in_one_tick", "1 Z*+Z*\n30 -", 0},
        PressCase{"two_presses", "6 -\n3 Z\n6 -\n3 Z\n30 -", 0},
        // A press turns one page however long it is held.
        PressCase{"one_long_press", "100 Z", 'B'},
        PressCase{"two_long_presses", "20 Z\n1 -\n20 Z\n30 -", 0}),
    [](const auto& info) { return std::string(info.param.what); });

struct TalkCase {
    const char* what;
    uint8_t hero_dir;
    int cx, cy;          // character's box (12 x 8); the hero's is 12 x 4 at (100, 100)
    bool answers;
};

class TalkGap : public TalkWorld, public ::testing::WithParamInterface<TalkCase> {};

TEST_P(TalkGap, AnswersOnlyRightAgainstTheFacingSide) {
    const TalkCase& tc = GetParam();
    hero().x = 100;
    hero().y = 100;
    hero().dir = tc.hero_dir;
    Entity& c = character(1, tc.cx, tc.cy);
    // The test the linter asks, on the boxes alone, agrees with the game.
    EXPECT_EQ(talk_reaches(entity_box(hero()), tc.hero_dir, entity_box(c)), tc.answers);
    EXPECT_EQ(try_talk(), tc.answers);
    // Indexed by the hero's direction and giving the opposite one, which needs the order Down,
    // Left, Up, Right in the direction values. A character that does not answer keeps the Down it
    // was made with.
    const uint8_t facing[] = {Up, Right, Down, Left};
    EXPECT_EQ(c.dir, tc.answers ? facing[tc.hero_dir] : (uint8_t)Down);
}

// The hero covers x 100..111 and y 100..103. Ahead of him a box may touch or overlap by up to 3
// pixels: at x 109 it answers, at 108 it does not, and a gap of one is already too far when facing
// up. Across the facing direction, edges that just meet still count: 88 + 12 = 100 answers, 87 +
// 12 = 99 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TalkGap,
    ::testing::Values(
        TalkCase{"right_touching", Right, 112, 98, true},
        TalkCase{"right_two_apart", Right, 114, 98, false},
        TalkCase{"right_overlap_3", Right, 109, 98, true},
        TalkCase{"right_overlap_4", Right, 108, 98, false},
        TalkCase{"right_other_axis_apart", Right, 112, 105, false},
        TalkCase{"left_touching", Left, 88, 96, true},
        TalkCase{"up_touching", Up, 100, 92, true},
        TalkCase{"up_one_apart", Up, 100, 91, false},
        TalkCase{"down_touching", Down, 100, 104, true},
        TalkCase{"down_only_right_edge_inside", Down, 112, 104, true},
        TalkCase{"down_right_edge_one_past", Down, 113, 104, false},
        TalkCase{"down_only_left_edge_inside", Down, 88, 104, true},
        TalkCase{"down_left_edge_one_past", Down, 87, 104, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TalkWorld, LowerSlotAnswersFirst) {
    hero().x = 100;
    hero().y = 100;
    hero().dir = Right;
    Entity& first = character(1, 112, 98);
    // Both boxes touch the hero's right side, so only the slot order decides between them.
    Entity& second = character(2, 112, 100);
    EXPECT_TRUE(try_talk());
    EXPECT_EQ(first.dir, Left);
    EXPECT_EQ(second.dir, Down);
}

TEST_F(TalkWorld, CharacterWithoutTextTurnsButSaysNothing) {
    hero().x = 100;
    hero().y = 100;
    hero().dir = Right;
    Entity& c = character(1, 112, 98, "Missing.txt");
    character(2, 112, 100);   // would answer, but only the first is tried
    // The result says whether a text was shown, not whether somebody was met: the character is
    // found and turned, yet this is false.
    EXPECT_FALSE(try_talk());
    EXPECT_EQ(c.dir, Left);
    EXPECT_EQ(entities[2].dir, Down);
}

TEST_F(TalkWorld, TalkShowsTheCharactersText) {
    hero().x = 100;
    hero().y = 100;
    hero().dir = Right;
    character(1, 112, 98);
    script("100 Z");
    EXPECT_TRUE(try_talk());
    EXPECT_EQ(shown(), pixel_of(glyph_rgb('H')));
    // Exactly two 200 ms pauses have passed. Z is down from the first tick and nobody has taken
    // that press, so waiting for the key adds no time.
    EXPECT_EQ(i_virtual_time(), 2 * pause_to_timer(200));
}

}  // namespace
