// Big-font glyph lookup through draw_glyph.
#include <allegro.h>

#include <gtest/gtest.h>

#include "base/state.h"
#include "core/startup.h"
#include "render/font.h"

namespace {

// Draws glyphs from a made-up font sheet onto a small target and counts pixels to see what was
// copied. The sheet replaces the global big_font_bitmap during a test, and its cells differ in
// colour, so a wrong cell shows as a wrong colour. One transparent pixel per cell tells a masked
// copy from a plain one.
constexpr int MASK16 = 0xF81F;
// Must differ from the mask and from the cell colours, 0x2000 to 0x207F, or untouched_pixels would
// miscount.
constexpr int BACKGROUND = 0x0001;

class BigFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = big_font_bitmap;
        // 8 rows of 16 cells, each its own colour, with one transparent pixel
        // in every cell to show the copy is masked.
        sheet_ = create_bitmap(256, 128);
        for (int n = 0; n < 128; ++n) {
            int x = 16 * (n % 16), y = 16 * (n / 16);
            rectfill(sheet_, x, y, x + 15, y + 15, cell_colour(n));
            putpixel(sheet_, x + 5, y + 7, MASK16);
        }
        big_font_bitmap = sheet_;
        target_ = create_bitmap(48, 48);
        clear_to_color(target_, BACKGROUND);
    }
    void TearDown() override {
        // The global is put back before the sheet is destroyed, so it is not left pointing at
        // freed memory.
        big_font_bitmap = saved_;
        destroy_bitmap(sheet_);
        destroy_bitmap(target_);
    }
    static int cell_colour(int n) { return 0x2000 + n; }

    int untouched_pixels() const {
        int n = 0;
        for (int y = 0; y < target_->h; ++y)
            for (int x = 0; x < target_->w; ++x)
                if (getpixel(target_, x, y) == BACKGROUND) ++n;
        return n;
    }

    BITMAP* sheet_ = nullptr;
    BITMAP* target_ = nullptr;
    BITMAP* saved_ = nullptr;
};

TEST_F(BigFontTest, CodeSelectsItsCell) {
    struct Case { unsigned char code; int cx, cy; };
    const Case cases[] = {
        {32, 0, 0}, {71, 112, 32}, {112, 0, 80}, {47, 240, 0}, {48, 0, 16}, {159, 240, 112},
    };
    for (const Case& c : cases) {
        clear_to_color(target_, BACKGROUND);
        draw_glyph(8, 12, target_, c.code);
        // A glyph's cell is its code less 32: 71 gives 39, which is column 7, row 2, at (112, 32).
        int n = c.cx / 16 + 16 * (c.cy / 16);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                int want = (x == 5 && y == 7) ? BACKGROUND : cell_colour(n);
                if (getpixel(target_, 8 + x, 12 + y) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "code " << int(c.code);
        // 255 rather than 256, because the cell's transparent pixel leaves the background showing.
        EXPECT_EQ(untouched_pixels(), 48 * 48 - 255) << "code " << int(c.code);
    }
}

TEST_F(BigFontTest, CodesBelow32AndFrom160DrawNothing) {
    for (int code = 0; code < 256; ++code) {
        if (code >= 32 && code < 160) continue;
        draw_glyph(16, 16, target_, (unsigned char)code);
        ASSERT_EQ(untouched_pixels(), 48 * 48) << "code " << code;
    }
}

TEST_F(BigFontTest, GlyphsAreClippedToTheTarget) {
    // Glyph rows 10 to 15 and columns 0 to 7 remain. The transparent pixel at (5, 7) is cut off,
    // so all 48 visible pixels are painted.
    draw_glyph(40, -10, target_, 'A');
    const int visible = 8 * 6;      // columns 40..47, rows 0..5
    EXPECT_EQ(untouched_pixels(), 48 * 48 - visible);
    EXPECT_EQ(getpixel(target_, 47, 5), cell_colour('A' - 32));
}

TEST_F(BigFontTest, MissingSheetOrTargetIsHarmless) {
    draw_glyph(0, 0, nullptr, 'A');
    // TearDown frees the sheet through sheet_, so clearing the global loses nothing.
    big_font_bitmap = nullptr;
    draw_glyph(0, 0, target_, 'A');
    EXPECT_EQ(untouched_pixels(), 48 * 48);
}

}  // namespace
