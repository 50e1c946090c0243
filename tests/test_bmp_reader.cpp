// The BMP reader against Allegro's own loader on valid files of every kind,
// and its refusals on malformed, truncated and oversized ones.
#include <allegro.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/bmp_reader.h"
#include "base/picture.h"
#include "support/fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// No 4 or 8-bit index can equal it, so it cannot hide a real pixel.
constexpr uint32_t SKIP = 0xFFFFFFFFu;  // a pixel the RLE data leaves out

// Low byte first, as BMP stores numbers. Bits above the sixteenth are dropped, which put32 relies
// on when it passes its whole value for the low half.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v);
    put16(b, v >> 16);
}

// Scrambles a number into noise that is the same on every run, so a failing picture can be made
// again from its seed.
uint32_t mix(uint32_t a) {
    a ^= a >> 16;
    a *= 0x7feb352dU;
    a ^= a >> 15;
    a *= 0x846ca68bU;
    a ^= a >> 16;
    return a;
}

// A picture for the small encoder below. Pixels are top row first: palette
// indices, raw 16 or 32-bit values, or 0xRRGGBB for 24 bits.
struct BmpLayout {
    int w = 1, h = 1;
    int bits = 24;
    // 0 is plain rows, 1 is RLE8, 2 is RLE4 and 3 is bit fields, as encode_bmp tells them apart.
    uint32_t compression = 0;
    bool top_down = false;
    // 12 gives the short OS/2 header with 3-byte palette entries. 40 puts bit-field masks behind
    // the header, 52 and more inside it.
    int header_size = 40;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    // Written to the header as it stands and not taken from the palette's size, so a test can make
    // the two disagree. 0 stands for the full palette of the depth.
    uint32_t clr_used = 0;
    uint32_t masks[3] = {0, 0, 0};
    std::vector<uint32_t> pixels;
};

// What an RLE encoding used, so a test knows it covered every command.
struct RleStats {
    int runs = 0, blocks = 0, deltas = 0, row_ends = 0;
};

// Run-length data in file order (bottom row first), with deltas over the
// skipped pixels, runs, absolute blocks and end-of-row marks.
Bytes encode_rle(const BmpLayout& s, bool four, RleStats* stats) {
    // Rows are counted from the bottom here, as the file stores them: in a picture 2 rows high, n
    // = 0 reads row 1 of the top-first pixels.
    auto at = [&](int x, int n) { return s.pixels[size_t(s.h - 1 - n) * s.w + x]; };
    Bytes out;
    int x = 0, n = 0;
    for (;;) {
        // Finds the next pixel to be drawn at or after the cursor (x, n) in file order. The first
        // row is searched from x, later ones from column 0; none left ends the picture.
        int nx = -1, nn = -1;
        for (int r = n, c = x; r < s.h && nn < 0; ++r, c = 0)
            for (; c < s.w; ++c)
                if (at(c, r) != SKIP) {
                    nx = c;
                    nn = r;
                    break;
                }
        if (nn < 0) break;
        // A delta moves only right and up. When the next pixel is on a later row but left of the
        // cursor, an end-of-row mark first brings the cursor to column 0 of the next row, and the
        // search runs again. A cursor at the row's right edge comes through here too.
        if (nx < x && nn > n) {
            out.insert(out.end(), {0, 0});
            ++stats->row_ends;
            x = 0;
            ++n;
            continue;
        }
        // Each delta distance is one byte, so a longer way is split: 300 columns become a delta of
        // 255 and one of 45.
        while (nx > x || nn > n) {
            int dx = std::min(nx - x, 255), dy = std::min(nn - n, 255);
            out.insert(out.end(), {0, 2, uint8_t(dx), uint8_t(dy)});
            ++stats->deltas;
            x += dx;
            n += dy;
        }
        // Runs and blocks stay inside one stretch without skipped pixels, since both write every
        // pixel they cover.
        int span = 0;
        while (x + span < s.w && at(x + span, n) != SKIP) ++span;
        while (span > 0) {
            // How far the pattern of a run goes (one value, or two alternating).
            auto run_length = [&](int from, int left) {
                // Even places must match the first value and odd places the second; RLE8 has one
                // value for both. In RLE4 two pixels of whatever value already make a run of 2, so
                // that length says nothing about a pattern there. The count is one byte, hence the
                // limit of 255.
                int len = 1;
                uint32_t a = at(from, n), b = left > 1 ? at(from + 1, n) : a;
                if (!four) b = a;
                while (len < left && len < 255 && at(from + len, n) == (len % 2 ? b : a)) ++len;
                return len;
            };
            int run = run_length(x, span);
            // A block cannot hold fewer than 3 pixels, because 0, 1 and 2 after a zero byte mean
            // end of row, end of picture and delta. Short stretches therefore go out as runs, if
            // need be of 1 pixel. RLE8 also takes a run of 2, where RLE4 waits for 3, as there
            // every pair is one.
            if (run >= 3 || span < 3 || (!four && run >= 2)) {
                uint32_t a = at(x, n), b = run > 1 ? at(x + 1, n) : a;
                out.push_back(uint8_t(run));
                out.push_back(four ? uint8_t(a << 4 | b) : uint8_t(a));
                ++stats->runs;
                x += run;
                span -= run;
                continue;
            }
            // At least 3 pixels are left here. The block grows until a run of 3 or more could
            // start behind it, so the loop then goes on with that run.
            int block = 3;
            while (block < span && block < 255 && run_length(x + block, span - block) < 3) ++block;
            out.push_back(0);
            out.push_back(uint8_t(block));
            ++stats->blocks;
            // RLE4 packs two pixels in a byte: a block of 5 takes 3 bytes, the last with a zero
            // low half. The count byte before it still says 5.
            size_t bytes = four ? size_t(block + 1) / 2 : size_t(block);
            for (size_t i = 0; i < bytes; ++i) {
                if (four) {
                    uint32_t hi = at(x + 2 * int(i), n);
                    uint32_t lo = 2 * int(i) + 1 < block ? at(x + 2 * int(i) + 1, n) : 0;
                    out.push_back(uint8_t(hi << 4 | lo));
                } else {
                    out.push_back(uint8_t(at(x + int(i), n)));
                }
            }
            // Block data fills an even number of bytes. The 3 bytes of a 5-pixel RLE4 block get a
            // fourth that no count mentions; without it the reader would take the next command
            // from the wrong place.
            if (bytes & 1) out.push_back(0);
            x += block;
            span -= block;
        }
    }
    // The end-of-picture mark follows the last drawn pixel directly, with no end-of-row mark
    // before it. Skipped pixels after that point are simply not mentioned.
    out.insert(out.end(), {0, 1});
    return out;
}

Bytes encode_rows(const BmpLayout& s) {
    Bytes out;
    // Rows are padded to a multiple of 4 bytes: 17 pixels of 24 bits are 408 bits, (408 + 31) / 32
    // = 13 words, so 52 bytes for 51 bytes of pixels.
    const size_t stride = ((size_t(s.w) * s.bits + 31) / 32) * 4;
    for (int n = 0; n < s.h; ++n) {
        const int y = s.top_down ? n : s.h - 1 - n;
        // Starting from zeros lets the packed depths below OR their pixels in, and leaves the
        // padding zero.
        Bytes row(stride, 0);
        for (int x = 0; x < s.w; ++x) {
            uint32_t v = s.pixels[size_t(y) * s.w + x];
            switch (s.bits) {
            case 1:
            case 4:
            case 8: {
                int per = 8 / s.bits;
                // The leftmost pixel takes the highest bits: at 4 bits, column 0 is shifted by 4
                // and column 1 by 0. A value too big for the depth would spill into its neighbour.
                row[x / per] |= uint8_t(v << (8 - s.bits * (x % per + 1)));
                break;
            }
            case 16:
                row[x * 2] = uint8_t(v);
                row[x * 2 + 1] = uint8_t(v >> 8);
                break;
            case 24:
                // 0xRRGGBB written low byte first gives the file's order of blue, green, red.
                row[x * 3] = uint8_t(v);
                row[x * 3 + 1] = uint8_t(v >> 8);
                row[x * 3 + 2] = uint8_t(v >> 16);
                break;
            case 32:
                for (int i = 0; i < 4; ++i) row[x * 4 + i] = uint8_t(v >> (8 * i));
                break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Puts a whole file together from a layout. The pixel data is encoded first because the header
// states its size and the file's. Nothing is checked, so a layout that contradicts itself becomes
// a file that does.
Bytes encode_bmp(const BmpLayout& s, RleStats* stats = nullptr) {
    RleStats unused;
    if (!stats) stats = &unused;
    Bytes pixels = s.compression == 1   ? encode_rle(s, false, stats)
                   : s.compression == 2 ? encode_rle(s, true, stats)
                                        : encode_rows(s);
    Bytes head;
    // With the 40-byte header the three masks stand between header and palette and push the pixels
    // back by 12 bytes. A 16-bit picture with fields thus has its pixels at 14 + 40 + 12 = 66, the
    // same place as with a 52-byte header that holds the masks itself.
    const bool masks_after = s.header_size == 40 && s.compression == 3;
    const size_t entry = s.header_size == 12 ? 3 : 4;
    const size_t off = 14 + s.header_size + (masks_after ? 12 : 0) + entry * s.palette.size();
    head.insert(head.end(), {'B', 'M'});
    put32(head, uint32_t(off + pixels.size()));
    put32(head, 0);
    put32(head, uint32_t(off));
    put32(head, uint32_t(s.header_size));
    // The short header has 16-bit sizes and no room for compression, a colour count or masks, so
    // those parts of the layout are lost here.
    if (s.header_size == 12) {
        put16(head, s.w);
        put16(head, s.h);
        put16(head, 1);
        put16(head, s.bits);
    } else {
        put32(head, uint32_t(s.w));
        // A negative height is how the file says that its top row comes first; encode_rows turns
        // the row order to match.
        put32(head, uint32_t(s.top_down ? -s.h : s.h));
        put16(head, 1);
        put16(head, s.bits);
        put32(head, s.compression);
        put32(head, uint32_t(pixels.size()));
        put32(head, 2835);
        put32(head, 2835);
        put32(head, s.clr_used);
        put32(head, 0);
        const bool fields = s.compression == 3;
        // The larger headers have the mask fields whatever the compression, so they are written as
        // 0 when unused. What the header holds beyond them is filled with zeros up to its size.
        if (s.header_size >= 52)
            for (uint32_t m : s.masks) put32(head, fields ? m : 0);
        while (head.size() < 14 + size_t(s.header_size)) head.push_back(0);
        if (masks_after)
            for (uint32_t m : s.masks) put32(head, m);
    }
    // Palette entries are blue, green, red, with a fourth zero byte except under the 12-byte
    // header.
    for (uint32_t c : s.palette) {
        head.push_back(uint8_t(c));
        head.push_back(uint8_t(c >> 8));
        head.push_back(uint8_t(c >> 16));
        if (entry == 4) head.push_back(0);
    }
    head.insert(head.end(), pixels.begin(), pixels.end());
    return head;
}

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "bmp_reader_" + name; }

// A failed ASSERT leaves this helper but not its caller, which goes on and then fails at loading
// the file.
void write_file(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!b.empty()) {
        ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    }
    std::fclose(f);
}

// Runs every test without a screen, so load_picture takes the colour depth
// the test sets; puts the headless depth back afterwards.
class BmpReader : public ::testing::Test {
protected:
    void SetUp() override {
        saved_screen = screen;
        screen = nullptr;
    }
    void TearDown() override {
        screen = saved_screen;
        set_color_depth(16);
    }
    BITMAP* saved_screen = nullptr;
};

// Loads `ours` with load_picture and `reference` with Allegro's load_bitmap
// at depths 16 and 32 and compares them pixel by pixel.
void expect_same_as_allegro(const Bytes& ours, const Bytes& reference, const std::string& label) {
    // The label becomes part of two file names, so it has to be fit for one. Both end in .bmp,
    // since Allegro chooses its loader by the extension.
    SCOPED_TRACE(label);
    const std::string ref_path = temp_path(label + "_ref.bmp");
    const std::string our_path = temp_path(label + "_ours.bmp");
    write_file(ref_path, reference);
    write_file(our_path, ours);
    for (int depth : {16, 32}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        set_color_depth(depth);
        PALETTE pal;
        BITMAP* ref = load_bitmap(ref_path.c_str(), pal);
        ASSERT_NE(ref, nullptr) << "Allegro refused the reference file";
        std::string err;
        BITMAP* got = load_picture(our_path.c_str(), &err);
        ASSERT_NE(got, nullptr) << err;
        EXPECT_EQ(bitmap_color_depth(got), depth);
        ASSERT_EQ(got->w, ref->w);
        ASSERT_EQ(got->h, ref->h);
        int mismatches = 0;
        for (int y = 0; y < ref->h; ++y)
            for (int x = 0; x < ref->w; ++x) {
                // Raw pixel values at the same depth are compared, so the rounding from 24 bits
                // down to 16 has to agree with Allegro's as well.
                int a = getpixel(got, x, y), b = getpixel(ref, x, y);
                // Every mismatch is counted but just the first five are printed, so a picture that
                // is wrong throughout does not flood the log.
                if (a != b && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): ours 0x" << std::hex << a
                                  << ", Allegro's 0x" << b;
            }
        EXPECT_EQ(mismatches, 0);
        destroy_bitmap(ref);
        destroy_bitmap(got);
    }
}

// The factor of 1000 keeps the numbers fed to mix apart for different seeds, as a palette has at
// most 256 entries.
std::vector<uint32_t> random_palette(int n, uint32_t seed) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i) p.push_back(mix(seed * 1000 + i) & 0xFFFFFF);
    return p;
}

// A range of 0 asks for full 32-bit values; otherwise values stay below the range, which keeps
// palette indices inside their palette.
std::vector<uint32_t> random_pixels(int w, int h, uint32_t range, uint32_t seed) {
    std::vector<uint32_t> p;
    for (int i = 0; i < w * h; ++i) p.push_back(range ? mix(seed * 7919 + i) % range : mix(seed * 7919 + i));
    return p;
}

// Pixels for RLE data: runs, alternating pairs, noise and skipped stretches.
std::vector<uint32_t> rle_pixels(int w, int h, uint32_t colours, uint32_t seed) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The kind is drawn once for each 9 columns of a row, so stretches are long enough to
            // become runs, blocks or deltas.
            uint32_t r = mix(seed + y * 131 + x / 9);
            uint32_t v;
            // Two of the five outcomes fall to the default, so noise is the most likely kind. An
            // alternating pair is one run in RLE4 but block data in RLE8, which has no run of two
            // values.
            switch (r % 5) {
            case 0: v = r / 5 % colours; break;                   // run
            case 1: v = (x % 2 ? r / 7 : r / 11) % colours; break;  // alternating pair
            case 2: v = SKIP; break;                              // left out
            default: v = mix(seed + y * w + x) % colours; break;  // noise
            }
            p[size_t(y) * w + x] = v;
        }
    return p;
}

struct ValidCase {
    const char* name;
    BmpLayout layout;
};

// A palette shorter than the depth allows needs clr_used as well: without it the header promises 2
// to the power of bits colours, and the reader refuses the file. The short palette case of the
// refusal test is built on just that.
BmpLayout layout(int w, int h, int bits, uint32_t compression, std::vector<uint32_t> pixels,
             std::vector<uint32_t> palette = {}, uint32_t clr_used = 0, std::array<uint32_t, 3> masks = {}) {
    BmpLayout s;
    s.w = w;
    s.h = h;
    s.bits = bits;
    s.compression = compression;
    s.pixels = std::move(pixels);
    s.palette = std::move(palette);
    s.clr_used = clr_used;
    for (int i = 0; i < 3; ++i) s.masks[i] = masks[i];
    return s;
}

// Together with a 256 x 256 layout this puts each 16-bit value in the picture once, so the
// widening of the channels is checked for all of them and not for a sample.
std::vector<uint32_t> every_16bit_value() {
    std::vector<uint32_t> p(65536);
    for (uint32_t i = 0; i < 65536; ++i) p[i] = i;
    return p;
}

// The pictures shared by the comparison tests and the truncation test. Widths are mostly odd so
// that rows end inside a byte or need padding: 33 pixels of 1 bit just spill into a second 4-byte
// word. The names end up in file names and failure messages.
std::vector<ValidCase> valid_cases() {
    std::vector<uint32_t> all256(256);
    for (int i = 0; i < 256; ++i) all256[i] = uint32_t(i);
    return {
        {"bits1", layout(13, 5, 1, 0, random_pixels(13, 5, 2, 1), random_palette(2, 1))},
        {"bits1_wide", layout(33, 3, 1, 0, random_pixels(33, 3, 2, 2), random_palette(2, 2))},
        {"bits4", layout(7, 6, 4, 0, random_pixels(7, 6, 16, 3), random_palette(16, 3))},
        {"bits4_five_colours", layout(9, 4, 4, 0, random_pixels(9, 4, 5, 4), random_palette(5, 4), 5)},
        {"bits8_every_index", layout(16, 16, 8, 0, all256, random_palette(256, 5))},
        {"bits8_odd_width", layout(5, 3, 8, 0, random_pixels(5, 3, 100, 6), random_palette(100, 6), 100)},
        {"bits16_555", layout(256, 256, 16, 0, every_16bit_value())},
        {"bits16_fields_565", layout(256, 256, 16, 3, every_16bit_value(), {}, 0, {0xF800, 0x07E0, 0x001F})},
        {"bits16_fields_555", layout(256, 256, 16, 3, every_16bit_value(), {}, 0, {0x7C00, 0x03E0, 0x001F})},
        {"bits16_odd_width", layout(3, 5, 16, 0, random_pixels(3, 5, 65536, 7))},
        {"bits24", layout(17, 9, 24, 0, random_pixels(17, 9, 1 << 24, 8))},
        {"bits24_width1", layout(1, 4, 24, 0, random_pixels(1, 4, 1 << 24, 9))},
        {"bits24_magenta", layout(2, 1, 24, 0, {0xFF00FF, 0x00FF00})},
        {"bits32", layout(9, 7, 32, 0, random_pixels(9, 7, 0, 10))},
        {"bits32_fields", layout(6, 5, 32, 3, random_pixels(6, 5, 0, 11), {}, 0, {0xFF0000, 0x00FF00, 0x0000FF})},
        {"rle8", layout(40, 12, 8, 1, rle_pixels(40, 12, 256, 12), random_palette(256, 12))},
        {"rle8_few_colours", layout(300, 6, 8, 1, rle_pixels(300, 6, 4, 13), random_palette(4, 13), 4)},
        {"rle4", layout(41, 11, 4, 2, rle_pixels(41, 11, 16, 14), random_palette(16, 14))},
        {"rle4_three_colours", layout(270, 5, 4, 2, rle_pixels(270, 5, 3, 15), random_palette(3, 15), 3)},
    };
}

TEST_F(BmpReader, EveryKindMatchesAllegrosLoader) {
    for (const ValidCase& c : valid_cases()) {
        // The counts guard the test itself: should the generated pixels stop producing one of the
        // commands, the comparison would still pass without having tried it.
        RleStats st;
        const Bytes file = encode_bmp(c.layout, &st);
        if (c.layout.compression == 1 || c.layout.compression == 2) {
            EXPECT_GT(st.runs, 0) << c.name;
            EXPECT_GT(st.blocks, 0) << c.name;
            EXPECT_GT(st.deltas, 0) << c.name;
            EXPECT_GT(st.row_ends, 0) << c.name;
        }
        expect_same_as_allegro(file, file, c.name);
    }
}

TEST_F(BmpReader, Os2HeaderMatchesAllegrosLoader) {
    for (const ValidCase& c : valid_cases()) {
        if (c.layout.compression != 0) continue;  // OS/2 1.x pictures are never compressed
        BmpLayout s = c.layout;
        s.header_size = 12;
        // This header cannot say how many colours follow, so the palette must be full for its
        // depth. The added entries are black and no pixel uses them: a 5-colour, 4-bit picture
        // grows to 16 entries.
        if (s.bits <= 8) s.palette.resize(size_t(1) << s.bits);
        const Bytes file = encode_bmp(s);
        expect_same_as_allegro(file, file, std::string("os2_") + c.name);
    }
}

// Allegro reads neither top-down rows nor the newer header sizes: the same
// picture stored the way it does read is the reference.
TEST_F(BmpReader, TopDownRowsAndNewerHeadersMatchTheClassicFile) {
    for (const ValidCase& c : valid_cases()) {
        const Bytes reference = encode_bmp(c.layout);
        const bool compressed = c.layout.compression == 1 || c.layout.compression == 2;
        // Run-length data has no top-down form; the reader refuses it, as the malformed cases
        // below show.
        if (!compressed) {
            BmpLayout s = c.layout;
            s.top_down = true;
            expect_same_as_allegro(encode_bmp(s), reference, std::string("topdown_") + c.name);
        }
        // For bit fields this also moves the masks from behind the header into it. Sizes above 52
        // add zero bytes the reader has to step over to find the palette or the pixels.
        for (int hs : {52, 56, 108, 124}) {
            BmpLayout s = c.layout;
            s.header_size = hs;
            expect_same_as_allegro(encode_bmp(s), reference, "header" + std::to_string(hs) + "_" + c.name);
        }
    }
}

// Bit fields Allegro does not take: each channel widens to 8 bits.
TEST_F(BmpReader, UncommonBitFieldsWidenEachChannel) {
    std::vector<uint32_t> px = random_pixels(8, 8, 65536, 16), expanded;
    for (uint32_t v : px) {
        // Repeating the four bits maps 0 to 0 and 15 to 255. The pixel 0x0A5F thus becomes
        // 0xAA55FF in the 24-bit reference.
        auto w4 = [](uint32_t c) { return c << 4 | c; };
        expanded.push_back(w4(v >> 8 & 15) << 16 | w4(v >> 4 & 15) << 8 | w4(v & 15));
    }
    const Bytes file = encode_bmp(layout(8, 8, 16, 3, px, {}, 0, {0x0F00, 0x00F0, 0x000F}));
    const Bytes reference = encode_bmp(layout(8, 8, 24, 0, expanded));
    expect_same_as_allegro(file, reference, "fields_444");

    std::vector<uint32_t> rgba = random_pixels(5, 3, 0, 17), bgr;
    // Here red lies in the top byte and no mask covers the lowest one, so the reader must leave it
    // out: 0x11223344 is the colour 0x112233.
    for (uint32_t v : rgba) bgr.push_back((v >> 24) << 16 | (v >> 16 & 255) << 8 | (v >> 8 & 255));
    const Bytes rgba_file = encode_bmp(layout(5, 3, 32, 3, rgba, {}, 0, {0xFF000000, 0x00FF0000, 0x0000FF00}));
    expect_same_as_allegro(rgba_file, encode_bmp(layout(5, 3, 24, 0, bgr)), "fields_rgba");
}

TEST_F(BmpReader, LastRowMayLackItsPadding) {
    // The cut takes the file from 78 bytes to 75, and the reference keeps them all. The truncation
    // test allows for the same missing padding.
    Bytes file = encode_bmp(layout(3, 2, 24, 0, random_pixels(3, 2, 1 << 24, 18)));
    const Bytes reference = file;
    file.resize(file.size() - 3);  // 9 bytes of pixels, 3 of padding
    expect_same_as_allegro(file, reference, "short_padding");
}

TEST_F(BmpReader, RleMayEndWithTheLastRowMark) {
    // 2 x 2: row of index 1, end of row, row of index 2, end of row, no end mark.
    BmpLayout s = layout(2, 2, 8, 1, {2, 2, 1, 1}, random_palette(4, 19), 4);
    Bytes file = encode_bmp(s);
    const Bytes reference = file;
    // The data is 2 1, 0 0, 2 2, 0 1. These checks make sure the last pair is the end mark before
    // its second byte is changed, so a change in the encoder cannot quietly turn this into another
    // test.
    ASSERT_EQ(file[file.size() - 2], 0);
    ASSERT_EQ(file[file.size() - 1], 1);
    file[file.size() - 1] = 0;  // end of row in place of end of picture
    expect_same_as_allegro(file, reference, "rle_no_end_mark");
}

struct Refusal {
    const char* name;
    Bytes file;
    const char* message;
};

// Works on its own copy, so one good file serves many cases. Numbers are given low byte first, and
// at() throws if an offset lies behind the file's end.
Bytes patched(Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b.at(at++) = v;
    return b;
}

TEST_F(BmpReader, MalformedHeadersAndDataAreRefused) {
    const auto pal16 = random_palette(16, 20);
    const Bytes rgb = encode_bmp(layout(2, 2, 24, 0, random_pixels(2, 2, 1 << 24, 21)));
    // Several indices are past the 3-colour palette. The bottom row is first in the file, so the 4
    // at (0, 1) is met before the 3 in the top row, and the message names it.
    const Bytes ind4 = encode_bmp(layout(4, 2, 4, 0, {0, 1, 2, 3, 4, 5, 6, 2}, random_palette(3, 22), 3));
    const Bytes rle8 = encode_bmp(layout(4, 4, 8, 1, std::vector<uint32_t>(16, 1), random_palette(2, 23), 2));
    // Where the RLE data starts: file header, 40-byte header and two palette entries of 4 bytes.
    // Patches here replace the first command, a run of 4.
    const size_t rle_at = 14 + 40 + 8;
    Bytes short_pal = encode_bmp(layout(4, 4, 8, 0, std::vector<uint32_t>(16, 3), pal16));
    // Patched offsets are 10 for the pixel data's place, 14 header size, 18 width, 22 height, 28
    // bits and 30 compression. The bytes 0x01 0x10 make 0x1001 = 4097. In the case of rows past
    // the end, two rows of 8 bytes need 14, since the last may lack its 2 bytes of padding, and 12
    // are left.
    const Refusal cases[] = {
        {"not bmp", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a BMP file"},
        {"empty", {}, "too short"},
        {"header 64", patched(rgb, 14, {64}), "BMP header size 64 is not supported"},
        {"header cut", Bytes(rgb.begin(), rgb.begin() + 30), "ends inside its 40-byte BMP header"},
        {"width 0", patched(rgb, 18, {0, 0, 0, 0}), "picture is 0 x 2 pixels: empty"},
        {"width negative", patched(rgb, 18, {0xFF, 0xFF, 0xFF, 0xFF}), "picture is -1 x 2 pixels: empty"},
        {"height 0", patched(rgb, 22, {0, 0, 0, 0}), "picture is 2 x 0 pixels: empty"},
        {"width 4097", patched(rgb, 18, {0x01, 0x10, 0, 0}), "picture is 4097 x 2 pixels: larger than 4096 x 4096"},
        {"top-down 4097", patched(rgb, 22, {0xFF, 0xEF, 0xFF, 0xFF}),
         "picture is 2 x 4097 pixels: larger than 4096 x 4096"},
        {"height min int", patched(rgb, 22, {0, 0, 0, 0x80}), "larger than 4096 x 4096"},
        {"2 bits", patched(rgb, 28, {2}), "2 bits a pixel is not supported"},
        {"compression 4", patched(rgb, 30, {4}), "compression 4 is not supported"},
        {"rle8 at 24 bits", patched(rgb, 30, {1}), "RLE8 compression needs 8 bits a pixel"},
        {"rle4 at 24 bits", patched(rgb, 30, {2}), "RLE4 compression needs 4 bits a pixel"},
        {"fields at 24 bits", patched(rgb, 30, {3}), "bit fields need 16 or 32 bits a pixel"},
        {"rle top-down", patched(rle8, 22, {0xFC, 0xFF, 0xFF, 0xFF}), "cannot be stored top-down"},
        {"offset in headers", patched(rgb, 10, {20, 0, 0, 0}), "pixel data offset 20 lies inside the headers"},
        {"offset past end", patched(rgb, 10, {0xFF, 0xFF, 0xFF, 0x7F}),
         "pixel data offset 2147483647 lies outside the 70-byte file"},
        {"rows past end", Bytes(rgb.begin(), rgb.end() - 4), "pixel data needs 14 bytes but the file holds 12"},
        {"short palette", Bytes(short_pal.begin(), short_pal.end()), "palette holds 16 colours but the picture uses 256"},
        {"index past palette", ind4, "pixel (0, 1) uses colour 4 but the palette has 3"},
        {"rle run past row", patched(rle8, rle_at, {5, 1}), "run of 5 pixels at column 0 passes the end of a 4-pixel row"},
        {"rle block past row", patched(rle8, rle_at, {0, 6}), "block of 6 pixels at column 0"},
        {"rle delta right", patched(rle8, rle_at, {0, 2, 5, 0}), "delta of (5, 0) moves outside the picture"},
        {"rle delta up", patched(rle8, rle_at, {0, 2, 0, 4}), "delta of (0, 4) moves outside the picture"},
        {"rle index past palette", patched(rle8, rle_at, {2, 7}), "uses colour 7 but the palette has 2"},
        {"rle cut", Bytes(rle8.begin(), rle8.begin() + rle_at + 1), "compressed pixel data ends before the picture does"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        // Decoding from memory lets the test hand over exact lengths without writing a file.
        BITMAP* b = bmp_decode(c.file.data(), c.file.size(), 16, &err);
        EXPECT_EQ(b, nullptr);
        if (b) destroy_bitmap(b);
        // The text is searched for within the message, so the wording around it may change. It
        // also proves that the file was refused for the intended reason and not by an earlier
        // check.
        EXPECT_NE(err.find(c.message), std::string::npos) << "message: " << err;
    }
}

TEST_F(BmpReader, BitFieldMasksAreChecked) {
    struct MaskCase {
        std::array<uint32_t, 3> masks;
        const char* message;
    };
    // Each set breaks one rule of the 565 layout: 0x10000 is bit 16, 0x05E0 has a hole at bit 9,
    // and 0x0FE0 shares bit 11 with the red mask 0xF800.
    const MaskCase cases[] = {
        {{0, 0x07E0, 0x001F}, "red mask is empty"},
        {{0xF800, 0x07E0, 0x10000}, "blue mask does not fit 16-bit pixels"},
        {{0xF800, 0x05E0, 0x001F}, "green mask is not one run of bits"},
        {{0xF800, 0x0FE0, 0x001F}, "colour masks overlap"},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.message);
        const Bytes file = encode_bmp(layout(2, 2, 16, 3, {1, 2, 3, 4}, {}, 0, c.masks));
        std::string err;
        BITMAP* b = bmp_decode(file.data(), file.size(), 16, &err);
        EXPECT_EQ(b, nullptr);
        if (b) destroy_bitmap(b);
        EXPECT_NE(err.find(c.message), std::string::npos) << "message: " << err;
    }
}

// Every cut of a valid file short of its last padding is refused.
TEST_F(BmpReader, TruncatedFilesAreRefused) {
    for (const ValidCase& c : valid_cases()) {
        // Leaves out the 256 x 256 pictures, which would each be decoded more than 131,000 times,
        // once for every length.
        if (c.layout.w * c.layout.h > 4096) continue;
        const Bytes file = encode_bmp(c.layout);
        const bool compressed = c.layout.compression == 1 || c.layout.compression == 2;
        const size_t stride = ((size_t(c.layout.w) * c.layout.bits + 31) / 32) * 4;
        // The bytes at the file's end that hold no pixel: a 17-pixel row of 24 bits uses 51 of its
        // 52 bytes, so 1. Cuts that lose no more than these are valid and stay out of the loop.
        // Compressed data has no such slack, as even its end mark counts.
        const size_t padding = compressed ? 0 : stride - (size_t(c.layout.w) * c.layout.bits + 7) / 8;
        for (size_t len = 0; len + padding < file.size(); ++len) {
            std::string err;
            BITMAP* b = bmp_decode(file.data(), len, 16, &err);
            EXPECT_EQ(b, nullptr) << c.name << " cut to " << len << " bytes";
            if (b) destroy_bitmap(b);
            EXPECT_FALSE(err.empty());
        }
    }
}

TEST_F(BmpReader, PictureIsReadAsBmpWhateverItsName) {
    const Bytes file = encode_bmp(layout(2, 1, 24, 0, {0xFF0000, 0x0000FF}));
    set_color_depth(16);
    // The first three extensions belong to other picture formats Allegro knows, and the last name
    // has none, so a choice by name would fail here.
    for (const char* name : {"picture.tga", "picture.pcx", "picture.lbm", "picture"}) {
        SCOPED_TRACE(name);
        const std::string path = temp_path(name);
        write_file(path, file);
        std::string err;
        BITMAP* b = load_picture(path.c_str(), &err);
        ASSERT_NE(b, nullptr) << err;
        EXPECT_EQ(getpixel(b, 0, 0), makecol16(255, 0, 0));
        EXPECT_EQ(getpixel(b, 1, 0), makecol16(0, 0, 255));
        destroy_bitmap(b);
    }
}

// The real screen has the desktop's depth; pictures stay in the game's.
TEST_F(BmpReader, DepthIsTheGamesNotTheScreens) {
    const Bytes file = encode_bmp(layout(1, 1, 24, 0, {0x123456}));
    const std::string path = temp_path("depth.bmp");
    write_file(path, file);
    set_color_depth(16);
    // Plays the part of a 32-bit desktop while the game's depth is 16.
    screen = create_bitmap_ex(32, 4, 4);
    BITMAP* b = load_picture(path.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bitmap_color_depth(b), 16);
    EXPECT_EQ(getpixel(b, 0, 0), makecol16(0x12, 0x34, 0x56));
    destroy_bitmap(b);
    destroy_bitmap(screen);
    // The bitmap is gone, so the global must not point at it when load_picture runs again.
    screen = nullptr;
    set_color_depth(32);
    b = load_picture(path.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bitmap_color_depth(b), 32);
    EXPECT_EQ(getpixel(b, 0, 0), makecol32(0x12, 0x34, 0x56));
    destroy_bitmap(b);
    set_color_depth(16);
}

TEST_F(BmpReader, PngMissingAndOversizedFilesAreRefused) {
    std::string err;
    EXPECT_EQ(load_picture(temp_path("no_such_file.bmp").c_str(), &err), nullptr);
    EXPECT_NE(err.find("cannot be opened"), std::string::npos) << err;

    const std::string png = temp_path("picture.png");
    // The PNG signature and the start of its first chunk. That is enough to earn its own message
    // in place of the general one for files that are not BMP.
    write_file(png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    // Cleared so that the message of the step before cannot satisfy the next search.
    err.clear();
    EXPECT_EQ(load_picture(png.c_str(), &err), nullptr);
    EXPECT_NE(err.find("PNG pictures are not supported"), std::string::npos) << err;

    // Reading stops one chunk past the limit; a sparse file costs no disk.
    const std::string big = temp_path("big.bmp");
    // The file begins with a valid picture, which leaves its size as the one reason to refuse it.
    // truncate then lengthens it to a single byte over the limit.
    write_file(big, encode_bmp(layout(1, 1, 24, 0, {0})));
    ASSERT_EQ(truncate(big.c_str(), off_t(BMP_MAX_FILE_BYTES) + 1), 0);
    err.clear();
    EXPECT_EQ(load_picture(big.c_str(), &err), nullptr);
    EXPECT_NE(err.find("file is larger than 64 MiB"), std::string::npos) << err;
    std::remove(big.c_str());
    // With no data and an unsupported depth both wrong, the message about the depth shows that it
    // is checked before the bytes.
    EXPECT_EQ(bmp_decode(nullptr, 0, 8, &err), nullptr);
    EXPECT_NE(err.find("colour depth 8 is not supported"), std::string::npos) << err;
}

// The malformed pictures and music kept with the tests; each one is needed.
std::string malformed_path(const char* name) {
    return std::string(ENGINE_SOURCE_DIR) + "/tests/data/malformed/" + name;
}

::testing::AssertionResult fixture_present(const char* name) {
    struct stat st;
    const std::string path = malformed_path(name);
    // A directory of that name does not count. Without this check a missing fixture would be
    // refused too, merely because it cannot be opened.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fixture " << path << " is missing";
}

TEST_F(BmpReader, MalformedFixturePicturesAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"bmp_intoverflow_65536x65536.bmp", "picture is 65536 x 65536 pixels: larger than 4096 x 4096"},
        {"bmp_rle8_run_past_row.bmp", "run of 255 pixels at column 0 passes the end of a 1-pixel row"},
        {"bmp_rle8_delta_negative_line.bmp", "moves outside the picture"},
        {"bmp_rle4_absolute_past_row.bmp", "block of 255 pixels at column 0 passes the end of a 2-pixel row"},
        {"bmp_huge_16384x16384x32.bmp", "picture is 16384 x 16384 pixels: larger than 4096 x 4096"},
        {"bmp_tall_1x7fffffff.bmp", "picture is 1 x 2147483647 pixels: larger than 4096 x 4096"},
        {"bmp_offbits_7fffffff.bmp", "pixel data offset 2147483647 lies outside the 58-byte file"},
        {"bmp_8bit_no_palette.bmp", "palette holds 0 colours but the picture uses 256"},
    };
    // All fixtures are looked for before the first is loaded, so a missing one stops the test with
    // its path.
    for (const auto& [name, message] : cases) ASSERT_TRUE(fixture_present(name));
    for (int depth : {16, 32}) {
        set_color_depth(depth);
        for (const auto& [name, message] : cases) {
            SCOPED_TRACE(name);
            std::string err;
            BITMAP* b = load_picture(malformed_path(name).c_str(), &err);
            EXPECT_EQ(b, nullptr);
            if (b) destroy_bitmap(b);
            EXPECT_NE(err.find(message), std::string::npos) << "message: " << err;
        }
    }
    // The music files are no pictures either.
    for (const char* name : {"mid_division_zero.mid", "mid_valid_but_patchscan_overflow.mid"}) {
        ASSERT_TRUE(fixture_present(name));
        std::string err;
        EXPECT_EQ(load_picture(malformed_path(name).c_str(), &err), nullptr);
        EXPECT_NE(err.find("not a BMP file"), std::string::npos) << err;
    }
}

TEST_F(BmpReader, TopDownFixturePictureLoads) {
    ASSERT_TRUE(fixture_present("bmp_valid_topdown_2x2.bmp"));
    const std::string path = malformed_path("bmp_valid_topdown_2x2.bmp");
    Bytes file = read_file_bytes(path);
    // 54 bytes of headers and two rows of 8, each with 6 bytes of pixels and 2 of padding.
    ASSERT_EQ(file.size(), 70u);
    // The same picture bottom-up, which Allegro reads: rows swapped, height positive.
    Bytes flipped = file;
    // The height is the 4-byte number at offset 22; these two lines turn it from -2 into 2.
    flipped[22] = 2;
    flipped[23] = flipped[24] = flipped[25] = 0;
    // Both copies read from the untouched original, so the rows change places without a buffer
    // between.
    std::copy(file.begin() + 54, file.begin() + 62, flipped.begin() + 62);
    std::copy(file.begin() + 62, file.begin() + 70, flipped.begin() + 54);
    expect_same_as_allegro(file, flipped, "fixture_topdown");
    std::string err;
    BITMAP* b = load_picture(path.c_str(), &err);
    ASSERT_NE(b, nullptr) << err;
    EXPECT_EQ(b->w, 2);
    EXPECT_EQ(b->h, 2);
    destroy_bitmap(b);
}

}  // namespace
