/*
 * Saves small pictures and checks the bytes on disk and the pixels read back, then feeds the
 * loader good, oversized and truncated files. The first test covers how save_picture picks a
 * format from the extension, the second how load_any_picture reports failure through a null result
 * and an error text. Loaded bitmaps belong to the test, which destroys them.
 */
#include <allegro.h>

#include <gtest/gtest.h>

#include "base/png_support.h"
#include "support/fixture.h"

namespace {

TEST(SavePicture, TheNameChoosesPngBmpPcxOrTgaAndAnythingElseIsBmp) {
    TempDir dir;
    BITMAP* b = create_bitmap_ex(32, 5, 3);
    clear_to_color(b, makecol_depth(32, 10, 200, 30));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    const std::string tga("\0\0\x02", 3);   // no id, no palette, true colour
    struct Case { const char* name; std::string magic; bool reloads; } cases[] = {
        {"shot.png", "\x89PNG", true}, {"shot.PNG", "\x89PNG", true},
        {"shot.bmp", "BM", true},       {"shot.pcx", "\x0a\x05", true},
        {"shot.PCX", "\x0a\x05", true}, {"shot.tga", tga, true},
        {"shot", "BM", false},          {"shot.jpg", "BM", false},
        {"shot.txt", "BM", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(save_picture(c.name, b)) << c.name;
        std::vector<uint8_t> bytes = read_file_bytes(c.name);
        // Without this check the range below could run past the end of a short file.
        ASSERT_GE(bytes.size(), c.magic.size()) << c.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + (long)c.magic.size()), c.magic) << c.name;
        // load_bitmap picks its reader by extension, so BMP data under these other names is not
        // read back.
        if (!c.reloads) continue;
        // The library reads each of its own formats back with the pixels.
        set_color_depth(32);
        // load_bitmap converts to the current colour depth, hence the switch to 32 and back to 16
        // around it.
        BITMAP* again = load_bitmap(c.name, nullptr);
        set_color_depth(16);
        ASSERT_NE(again, nullptr) << c.name;
        // (4, 2) is the last pixel of the 5 x 3 picture; the mask drops the top byte, which holds
        // no colour.
        EXPECT_EQ(getpixel(again, 4, 2) & 0xFFFFFF, makecol_depth(32, 10, 200, 30) & 0xFFFFFF) << c.name;
        destroy_bitmap(again);
    }
    // Without the unused top byte, which a viewer would take for alpha.
    EXPECT_EQ(read_file_bytes("shot.tga").at(16), 24);
    // The PNG holds the pixels, opaque.
    set_color_depth(32);
    BITMAP* back = load_bitmap("shot.png", nullptr);
    set_color_depth(16);
    ASSERT_NE(back, nullptr);
    int p = getpixel(back, 2, 1);
    // getr32 and its siblings assume the 32-bit layout, so the picture had to be loaded at that
    // depth.
    EXPECT_EQ(getr32(p), 10);
    EXPECT_EQ(getg32(p), 200);
    EXPECT_EQ(getb32(p), 30);
    destroy_bitmap(back);
    EXPECT_FALSE(save_picture("no-such-dir/x.png", b));
    destroy_bitmap(b);
}

TEST(LoadAnyPicture, PngThroughTheAddonAfterItsSizeIsChecked) {
    TempDir dir;
    BITMAP* b = create_bitmap_ex(32, 7, 4);
    clear_to_color(b, makecol_depth(32, 0, 0, 255));
    ASSERT_TRUE(save_picture("ok.png", b));
    destroy_bitmap(b);
    std::string err;
    BITMAP* back = load_any_picture("ok.png", &err);
    ASSERT_NE(back, nullptr) << err;
    EXPECT_EQ(back->w, 7);
    EXPECT_EQ(back->h, 4);
    destroy_bitmap(back);

    // A header announcing 5000 x 2 pixels is refused before the addon sees it.
    std::vector<uint8_t> huge = read_file_bytes("ok.png");
    // Bytes 16 to 19 of a PNG hold the width, high byte first: 0x1388 is 5000. The height stays 4,
    // as in the message expected below.
    huge[16] = 0; huge[17] = 0; huge[18] = 0x13; huge[19] = 0x88;
    write_file("huge.png", huge);
    EXPECT_EQ(load_any_picture("huge.png", &err), nullptr);
    EXPECT_NE(err.find("5000 x 4"), std::string::npos) << err;
    // Ten bytes hold the 8-byte signature but end before the size fields.
    write_file("cut.png", std::vector<uint8_t>(huge.begin(), huge.begin() + 10));
    EXPECT_EQ(load_any_picture("cut.png", &err), nullptr);
    // Other files go to the BMP reader.
    write_bmp("pic.bmp", 3, 2, BLACK);
    back = load_any_picture("pic.bmp", &err);
    ASSERT_NE(back, nullptr) << err;
    destroy_bitmap(back);
}

}  // namespace
