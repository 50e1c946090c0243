#include <allegro.h>

#include <gtest/gtest.h>

#include "core/png_support.h"
#include "support/fixture.h"

namespace {

TEST(SavePicture, PngByNameEverythingElseBmp) {
    TempDir dir;
    BITMAP* b = create_bitmap_ex(32, 5, 3);
    clear_to_color(b, makecol_depth(32, 10, 200, 30));
    struct Case { const char* name; std::string magic; } cases[] = {
        {"shot.png", "\x89PNG"}, {"shot.PNG", "\x89PNG"}, {"shot.bmp", "BM"}, {"shot", "BM"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(save_picture(c.name, b)) << c.name;
        std::vector<uint8_t> bytes = read_file_bytes(c.name);
        ASSERT_GE(bytes.size(), c.magic.size()) << c.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + (long)c.magic.size()), c.magic) << c.name;
    }
    // The PNG holds the pixels, opaque.
    set_color_depth(32);
    BITMAP* back = load_bitmap("shot.png", nullptr);
    set_color_depth(16);
    ASSERT_NE(back, nullptr);
    int p = getpixel(back, 2, 1);
    EXPECT_EQ(getr32(p), 10);
    EXPECT_EQ(getg32(p), 200);
    EXPECT_EQ(getb32(p), 30);
    destroy_bitmap(back);
    EXPECT_FALSE(save_picture("no-such-dir/x.png", b));
    destroy_bitmap(b);
}

}  // namespace
