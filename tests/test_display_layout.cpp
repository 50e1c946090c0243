// Where the picture goes on the desktop, and the whole-factor enlargement.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/i_system.h"
#include "platform/display_layout.h"

namespace {

struct LayoutCase {
    // Also becomes the test's name through the generator at the end of the list, so it must be
    // unique and hold only letters, digits and underscores.
    const char* what;
    int pic_w, pic_h, desk_w, desk_h;
    bool windowed;
    // Written in the order screen width, screen height, factor, x, y.
    DisplayLayout want;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

// The factor is the smaller of the two whole quotients. For 320x240 on 1920x1080 these are 6 and
// 4, so the picture becomes 1280x960, and half of what is left over gives x = 320 and y = 60.
TEST_P(Layout, FitsTheDesktop) {
    const LayoutCase& c = GetParam();
    DisplayLayout got = display_layout(c.pic_w, c.pic_h, c.desk_w, c.desk_h, c.windowed);
    EXPECT_EQ(got.screen_w, c.want.screen_w);
    EXPECT_EQ(got.screen_h, c.want.screen_h);
    EXPECT_EQ(got.factor, c.want.factor);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
}

// A window is exactly as big as the enlarged picture, so x and y are 0. The 90% limit is sharp: a
// desktop 712 wide allows 640.8 pixels, enough for 2 x 320, while 711 allows 639.9 and drops the
// factor to 1. On a 320x239 full screen the height quotient is 0, which falls back to the
// picture's own size at factor 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        // Full screen: the desktop's size, the largest whole factor, centred.
        LayoutCase{"full_normal_1280x1024", 320, 240, 1280, 1024, false, {1280, 1024, 4, 0, 32}},
        LayoutCase{"full_filter_1280x1024", 640, 480, 1280, 1024, false, {1280, 1024, 2, 0, 32}},
        LayoutCase{"full_normal_1920x1080", 320, 240, 1920, 1080, false, {1920, 1080, 4, 320, 60}},
        LayoutCase{"full_filter_1920x1080", 640, 480, 1920, 1080, false, {1920, 1080, 2, 320, 60}},
        LayoutCase{"full_normal_3840x2160", 320, 240, 3840, 2160, false, {3840, 2160, 9, 480, 0}},
        LayoutCase{"full_filter_3840x2160", 640, 480, 3840, 2160, false, {3840, 2160, 4, 640, 120}},
        LayoutCase{"full_normal_1024x768", 320, 240, 1024, 768, false, {1024, 768, 3, 32, 24}},
        LayoutCase{"full_exact_fit", 640, 480, 640, 480, false, {640, 480, 1, 0, 0}},
        // Windows: whole multiples inside 90% of the desktop, at least 1x.
        LayoutCase{"window_normal_1280x1024", 320, 240, 1280, 1024, true, {960, 720, 3, 0, 0}},
        LayoutCase{"window_filter_1280x1024", 640, 480, 1280, 1024, true, {640, 480, 1, 0, 0}},
        LayoutCase{"window_normal_1920x1080", 320, 240, 1920, 1080, true, {1280, 960, 4, 0, 0}},
        LayoutCase{"window_filter_1920x1080", 640, 480, 1920, 1080, true, {1280, 960, 2, 0, 0}},
        LayoutCase{"window_normal_3840x2160", 320, 240, 3840, 2160, true, {2560, 1920, 8, 0, 0}},
        LayoutCase{"window_filter_3840x2160", 640, 480, 3840, 2160, true, {2560, 1920, 4, 0, 0}},
        LayoutCase{"window_90_percent_edge", 320, 240, 712, 534, true, {640, 480, 2, 0, 0}},
        LayoutCase{"window_just_under_edge", 320, 240, 711, 534, true, {320, 240, 1, 0, 0}},
        // Tiny desktops: a window is never below 1x; full screen smaller
        // than the picture opens at the picture's own size.
        LayoutCase{"window_tiny_desktop", 640, 480, 320, 200, true, {640, 480, 1, 0, 0}},
        LayoutCase{"full_tiny_desktop", 640, 480, 320, 200, false, {640, 480, 1, 0, 0}},
        LayoutCase{"full_desktop_one_short", 320, 240, 320, 239, false, {320, 240, 1, 0, 0}},
        // No desktop size: the picture's own size.
        LayoutCase{"full_unknown_desktop", 320, 240, 0, 0, false, {320, 240, 1, 0, 0}},
        LayoutCase{"window_unknown_desktop", 640, 480, 0, 0, true, {640, 480, 1, 0, 0}},
        LayoutCase{"negative_desktop", 640, 480, -1, -1, true, {640, 480, 1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

class Enlarge : public ::testing::TestWithParam<int> {
protected:
    // Has to come before the first create_bitmap_ex in the test body.
    void SetUp() override { i_init_virtual(); }
};

// Target pixel (x, y) must equal source pixel (x / f, y / f). Red grows with the column and green
// with the row, so a swapped or shifted block shows up as a wrong colour.
TEST_P(Enlarge, EveryPixelBecomesAWholeBlock) {
    int depth = GetParam();
    BITMAP* src = create_bitmap_ex(depth, 5, 3);
    ASSERT_NE(src, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            putpixel(src, x, y, makecol_depth(depth, 40 * x, 80 * y, 17 * (x + y)));
    for (int f : {1, 2, 3, 4}) {
        // One column and row more than needed, left alone.
        BITMAP* dst = create_bitmap_ex(depth, 5 * f + 1, 3 * f + 1);
        ASSERT_NE(dst, nullptr);
        // Red goes no higher than 160 in the source, so this colour cannot be mistaken for an
        // enlarged pixel.
        const int mark = makecol_depth(depth, 255, 0, 255);
        clear_to_color(dst, mark);
        enlarge_rows(src, dst, f, 0, src->h);
        int wrong = 0;
        // The bounds are inclusive to take in the spare row and column. At factor 4 the target is
        // 21x13, and x = 20 or y = 12 must still hold the mark.
        for (int y = 0; y <= 3 * f; ++y)
            for (int x = 0; x <= 5 * f; ++x) {
                int want = (x < 5 * f && y < 3 * f) ? getpixel(src, x / f, y / f) : mark;
                if (getpixel(dst, x, y) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "depth " << depth << " factor " << f;
        destroy_bitmap(dst);
    }
    destroy_bitmap(src);
}

// Pixels take two bytes at depths 15 and 16, three at 24 and four at 32.
INSTANTIATE_TEST_SUITE_P(Depths, Enlarge, ::testing::Values(15, 16, 24, 32));

TEST(EnlargeRows, TouchOnlyTheirOwnBands) {
    i_init_virtual();
    BITMAP* src = create_bitmap_ex(16, 4, 5);
    BITMAP* dst = create_bitmap_ex(16, 12, 15);
    for (int y = 0; y < 5; ++y) hline(src, 0, y, 3, 100 + y);
    clear_to_color(dst, 7);
    enlarge_rows(src, dst, 3, 1, 3);
    enlarge_rows(src, dst, 3, 4, 9);   // clipped to the picture
    for (int y = 0; y < 15; ++y) {
        int row = y / 3;
        int want = (row >= 1 && row < 3) || row == 4 ? 100 + row : 7;
        // Column 11 is the last one, so it also shows that the full width was filled.
        EXPECT_EQ(getpixel(dst, 11, y), want) << y;
    }
    destroy_bitmap(src);
    destroy_bitmap(dst);
}

// A narrower width enlarges the left columns only, into a target sized
// for them.
TEST(EnlargeRows, TakeTheColumnsTheyAreGiven) {
    i_init_virtual();
    BITMAP* src = create_bitmap_ex(32, 6, 2);
    BITMAP* dst = create_bitmap_ex(32, 8, 8);
    for (int x = 0; x < 6; ++x) vline(src, x, 0, 1, 10 + x);
    clear_to_color(dst, 7);
    // The last argument is where the columns end. Two columns at factor 4 need 8 pixels, just what
    // the target has, whereas all six would need 24. The size check must therefore go by the
    // columns given, not by the source's width.
    enlarge_rows(src, dst, 4, 0, 2, 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(getpixel(dst, x, y), 10 + x / 4) << x << "," << y;
    destroy_bitmap(src);
    destroy_bitmap(dst);
}

// A window of columns lands at its own place, every depth, nothing beside it.
TEST(EnlargeRows, AWindowOfColumnsLandsInPlace) {
    i_init_virtual();
    for (int depth : {15, 16, 24, 32}) {
        BITMAP* src = create_bitmap_ex(depth, 9, 3);
        BITMAP* dst = create_bitmap_ex(depth, 27, 9);
        for (int x = 0; x < 9; ++x) vline(src, x, 0, 2, makecol_depth(depth, 20 * x, 0, 0));
        const int mark = makecol_depth(depth, 0, 0, 255);
        clear_to_color(dst, mark);
        // The column end comes before the column start: 7, 2 means columns 2 to 6. With rows 1 to
        // 2 at factor 3 they land on x 6 to 20 and y 3 to 8, the place they would have in a full
        // enlargement, not at the target's left edge.
        enlarge_rows(src, dst, 3, 1, 3, 7, 2);
        int wrong = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 27; ++x) {
                const bool in = y >= 3 && x >= 6 && x < 21;
                wrong += getpixel(dst, x, y) != (in ? getpixel(src, x / 3, y / 3) : mark);
            }
        EXPECT_EQ(wrong, 0) << "depth " << depth;
        destroy_bitmap(src);
        destroy_bitmap(dst);
    }
}

// Each target has one thing wrong: small is 7 wide where 4 x 2 = 8 is needed, and other has the
// right size but another depth. Unlike a row range that runs too far, a target that is too small
// is not clipped to: nothing is drawn.
TEST(EnlargeRefuses, SmallTargetsAndOtherDepths) {
    i_init_virtual();
    BITMAP* src = create_bitmap_ex(16, 4, 4);
    BITMAP* small = create_bitmap_ex(16, 7, 8);
    BITMAP* other = create_bitmap_ex(32, 8, 8);
    clear_to_color(src, 1234);
    clear_to_color(small, 7);
    clear_to_color(other, 7);
    enlarge_rows(src, small, 2, 0, src->h);
    enlarge_rows(src, other, 2, 0, src->h);
    // The top left pixel would fit even in the small target, so finding the 7 there rules out a
    // partial draw that begins in that corner.
    EXPECT_EQ(getpixel(small, 0, 0), 7);
    EXPECT_EQ(getpixel(other, 0, 0), 7);
    destroy_bitmap(src);
    destroy_bitmap(small);
    destroy_bitmap(other);
}

}  // namespace
