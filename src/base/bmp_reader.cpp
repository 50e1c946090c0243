// BMP decoding with every size and offset checked against the buffer. Colours
// follow Allegro's own loader so a picture looks the same either way: palette
// entries keep 6 bits a channel, 5 and 6-bit channels widen by repeating
// their top bits, and every pixel is made by makecol of the target depth.
#include <allegro.h>

#include "base/bmp_reader.h"

#include <algorithm>

#include "base/bytes.h"

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr size_t FILE_HEADER_SIZE = 14;

// Returns false so that a check can report and leave in one statement. A null err drops the
// message but not the failure.
bool fail(std::string* err, const std::string& msg) {
    if (err) *err = msg;
    return false;
}

std::string num(int64_t v) { return std::to_string(v); }

// Widens a channel of `width` bits to 8 by repeating its bits (what
// Allegro's 5 and 6-bit scale tables hold); wider channels keep the top 8.
int widen(uint32_t v, int width) {
    // The width must be at least 1, or the loop below would never end; channel_from_mask ensures
    // it by refusing empty masks. For the 5-bit value 10011 the loop builds 1001110011 with filled
    // at 10, and dropping the 2 lowest bits gives 10011100, or 0x9C. Full intensity thus becomes
    // 255 at any width.
    if (width >= 8) return int(v >> (width - 8));
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
        out = out << width | v;
        filled += width;
    }
    return int(out >> (filled - 8));
}

struct Channel {
    int shift;
    int width;
};

// Turns a mask into the shift and width that field_colour uses. For 0x07E0 the shift is 5, the run
// is 0x3F and the width is 6.
bool channel_from_mask(uint32_t mask, int bits, const char* name, Channel* c, std::string* err) {
    if (mask == 0) return fail(err, std::string(name) + " mask is empty");
    // The bits < 32 test comes first because shifting a 32-bit value by 32 is undefined.
    if (bits < 32 && (mask >> bits) != 0)
        return fail(err, std::string(name) + " mask does not fit " + num(bits) + "-bit pixels");
    // The search for the lowest set bit ends because the mask is known not to be zero.
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t run = mask >> shift;
    int width = 0;
    while (width < 32 && ((run >> width) & 1)) ++width;
    // Bits left above the first run mean a gap: mask 5 gives width 1 and leaves 2, so it is
    // refused. A full 32-bit run skips the shift, which would be undefined.
    if (width < 32 && (run >> width) != 0)
        return fail(err, std::string(name) + " mask is not one run of bits");
    c->shift = shift;
    c->width = width;
    return true;
}

// The bitmap being filled and the makecol of its depth.
struct Canvas {
    BITMAP* bmp;
    int depth;
    int (*make)(int r, int g, int b);

    // Does no bounds check: the decoder must pass x and y inside the bitmap, and c must come from
    // the make function of the same depth, because the depth decides how many bytes are written.
    void put(int x, int y, int c) const {
        uint8_t* line = bmp->line[y];
        switch (depth) {
        case 15:
        case 16: reinterpret_cast<uint16_t*>(line)[x] = uint16_t(c); break;
        case 24:
            line[x * 3 + 0] = uint8_t(c);
            line[x * 3 + 1] = uint8_t(c >> 8);
            line[x * 3 + 2] = uint8_t(c >> 16);
            break;
        default: reinterpret_cast<uint32_t*>(line)[x] = uint32_t(c); break;
        }
    }
};

// These wrappers give the four depths one function pointer type, so the depth is chosen once in
// bmp_decode and not for each pixel.
int make15(int r, int g, int b) { return makecol15(r, g, b); }
int make16(int r, int g, int b) { return makecol16(r, g, b); }
int make24(int r, int g, int b) { return makecol24(r, g, b); }
int make32(int r, int g, int b) { return makecol32(r, g, b); }

struct Decoder {
    const uint8_t* data;
    size_t size;
    BmpInfo info;
    Canvas canvas;
    // Entries from info.palette_size on are not colours of the file, so lookups go through the
    // check in put_index.
    int palette[256];      // final colours of the palette entries
    Channel ch[3];         // red, green, blue of 16 and 32-bit pixels
    bool green_via_565;    // plain 16-bit pixels: Allegro passes them through 5-6-5
    std::string* err;

    // Screen row of the n-th row stored in the file.
    int row_y(int n) const { return info.top_down ? n : info.height - 1 - n; }

    bool bad_index(int index, int x, int y) const {
        return fail(err, "pixel (" + num(x) + ", " + num(y) + ") uses colour " + num(index) +
                             " but the palette has " + num(info.palette_size));
    }

    // Indexed pixels from plain rows and from run-length data both pass here. A file may store
    // fewer colours than its bit depth can name, so the index is checked before the lookup, and
    // false stops the whole decode.
    bool put_index(int x, int y, int index) {
        if (index >= info.palette_size) return bad_index(index, x, y);
        canvas.put(x, y, palette[index]);
        return true;
    }

    int field_colour(uint32_t px) const {
        // The mask is built in 64 bits because a channel may be 32 bits wide, and a 32-bit one
        // could not be shifted that far.
        int r = widen((px >> ch[0].shift) & ((uint64_t(1) << ch[0].width) - 1), ch[0].width);
        int g = widen((px >> ch[1].shift) & ((uint64_t(1) << ch[1].width) - 1), ch[1].width);
        int b = widen((px >> ch[2].shift) & ((uint64_t(1) << ch[2].width) - 1), ch[2].width);
        // Cutting the widened green to 6 bits and widening it again changes some values: 5-bit
        // 10011 is first 0x9C, then 0x27 in 6 bits, then 0x9E.
        if (green_via_565) g = widen(uint32_t(g) >> 2, 6);
        return canvas.make(r, g, b);
    }

    bool rows();
    bool rle(bool four);
};

// Reads without bounds checks, because bmp_read_info has already verified that the rows lie inside
// the buffer. Only the last row may lack its padding, and padding is never read.
bool Decoder::rows() {
    const int w = info.width;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4, so the
    // stride is 16 bytes for 15 bytes of pixels.
    const size_t stride = ((size_t(w) * size_t(info.bits) + 31) / 32) * 4;
    for (int n = 0; n < info.height; ++n) {
        const uint8_t* row = data + info.pixel_offset + size_t(n) * stride;
        const int y = row_y(n);
        switch (info.bits) {
        case 1:
        case 4:
        case 8: {
            const int per_byte = 8 / info.bits;
            const int mask = (1 << info.bits) - 1;
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits. At 4 bits a pixel, x = 0 shifts by
                // 4 and x = 1 by 0; at 1 bit, x = 0 shifts by 7.
                int shift = 8 - info.bits * (x % per_byte + 1);
                int index = (row[x / per_byte] >> shift) & mask;
                if (!put_index(x, y, index)) return false;
            }
            break;
        }
        case 16:
            for (int x = 0; x < w; ++x) canvas.put(x, y, field_colour(le16(row + x * 2)));
            break;
        case 24:
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + x * 3;
                // The file stores blue, green, red, so the bytes are passed in reverse.
                canvas.put(x, y, canvas.make(p[2], p[1], p[0]));
            }
            break;
        case 32:
            for (int x = 0; x < w; ++x) canvas.put(x, y, field_colour(le32(row + x * 4)));
            break;
        }
    }
    return true;
}

// Run-length data: every run, absolute block and delta must stay inside the
// picture. Pixels the data skips keep palette colour 0, as with Allegro.
bool Decoder::rle(bool four) {
    const int w = info.width, h = info.height;
    // p never exceeds size: the header check bounds the start, and each later advance is checked
    // or clamped. That keeps size - p from wrapping around.
    size_t p = info.pixel_offset;
    int x = 0, n = 0;  // column and stored row (0 = bottom)
    const char* ends_early = "compressed pixel data ends before the picture does";
    // Once the last row has been ended the loop stops, so an end-of-picture code is not required
    // after it.
    while (n < h) {
        if (size - p < 2) return fail(err, ends_early);
        const int count = data[p], value = data[p + 1];
        p += 2;
        if (count > 0) {
            // x may equal w after a full row. Pixels do not wrap to the next row, so a further run
            // is refused until an end-of-row code or a delta with no pixels to its right is
            // followed by a new row.
            if (count > w - x)
                return fail(err, "run of " + num(count) + " pixels at column " + num(x) +
                                     " passes the end of a " + num(w) + "-pixel row");
            for (int i = 0; i < count; ++i) {
                // A 4-bit run alternates the two halves of its byte, high half first: value 0x12
                // with count 3 gives 1, 2, 1.
                int index = four ? (i % 2 == 0 ? value >> 4 : value & 15) : value;
                if (!put_index(x + i, row_y(n), index)) return false;
            }
            x += count;
        } else if (value == 0) {  // end of row
            x = 0;
            ++n;
        } else if (value == 1) {  // end of picture
            // Leaves the loop with success even when rows remain; they keep the background that
            // bmp_decode painted.
            break;
        } else if (value == 2) {  // move right and up
            if (size - p < 2) return fail(err, ends_early);
            const int dx = data[p], dy = data[p + 1];
            p += 2;
            // dx may take x exactly to the row's end, but dy must land on a row that exists, hence
            // > for one and >= for the other.
            if (dx > w - x || dy >= h - n)
                return fail(err, "delta of (" + num(dx) + ", " + num(dy) + ") moves outside the picture");
            x += dx;
            n += dy;
        } else {  // absolute block of `value` pixels, padded to 16 bits
            // Two 4-bit pixels share a byte, rounded up: 5 pixels take 3 bytes, and the padding
            // added below makes p advance by 4.
            const size_t bytes = four ? size_t(value + 1) / 2 : size_t(value);
            if (size - p < bytes) return fail(err, ends_early);
            if (value > w - x)
                return fail(err, "block of " + num(value) + " pixels at column " + num(x) +
                                     " passes the end of a " + num(w) + "-pixel row");
            for (int i = 0; i < value; ++i) {
                int index = four ? (i % 2 == 0 ? data[p + i / 2] >> 4 : data[p + i / 2] & 15) : data[p + i];
                if (!put_index(x + i, row_y(n), index)) return false;
            }
            x += value;
            p += bytes + (bytes & 1);
            // The padding byte may be absent at the very end of the file, so p is pulled back to
            // size to keep the subtraction above valid.
            if (p > size) p = size;
        }
    }
    return true;
}

}  // namespace

// Each check runs before the reads and arithmetic that depend on it, so their order matters.
// Results gather in a local copy and reach info only after the last check, which leaves the
// caller's struct untouched on failure.
bool bmp_read_info(const uint8_t* data, size_t size, BmpInfo* info, std::string* err) {
    // The 4 extra bytes are the header size field at offset 14, read just below.
    if (size < FILE_HEADER_SIZE + 4) return fail(err, "file is too short for a BMP header");
    if (data[0] != 'B' || data[1] != 'M') return fail(err, "not a BMP file (no 'BM' signature)");
    const uint32_t off_bits = le32(data + 10);
    const uint32_t hsize = le32(data + 14);
    if (hsize != 12 && hsize != 40 && hsize != 52 && hsize != 56 && hsize != 108 && hsize != 124)
        return fail(err, "BMP header size " + num(hsize) + " is not supported");
    if (size < FILE_HEADER_SIZE + hsize)
        return fail(err, "file ends inside its " + num(hsize) + "-byte BMP header");
    const uint8_t* h = data + FILE_HEADER_SIZE;

    BmpInfo in{};
    in.header_size = int(hsize);
    int64_t width, height;
    uint32_t clr_used = 0;
    size_t entry = 4;  // bytes a palette entry
    // The 12-byte header has unsigned 16-bit sides, no compression field and 3-byte palette
    // entries, so such a picture is never top-down.
    if (hsize == 12) {
        width = le16(h + 4);
        height = le16(h + 6);
        in.bits = le16(h + 10);
        in.compression = BI_RGB;
        entry = 3;
    } else {
        width = int32_t(le32(h + 4));
        height = int32_t(le32(h + 8));
        in.bits = le16(h + 14);
        in.compression = le32(h + 16);
        clr_used = le32(h + 32);
    }
    in.top_down = height < 0;
    // The 64-bit type matters here: negating the lowest 32-bit height would overflow an int.
    const int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows <= 0)
        return fail(err, "picture is " + num(width) + " x " + num(height) + " pixels: empty");
    // Limiting the sides before narrowing them to int also bounds the size arithmetic further
    // down.
    if (width > BMP_MAX_SIDE || rows > BMP_MAX_SIDE)
        return fail(err, "picture is " + num(width) + " x " + num(rows) + " pixels: larger than " +
                             num(BMP_MAX_SIDE) + " x " + num(BMP_MAX_SIDE));
    in.width = int(width);
    in.height = int(rows);

    const int b = in.bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return fail(err, num(b) + " bits a pixel is not supported");
    switch (in.compression) {
    case BI_RGB: break;
    case BI_RLE8:
        if (b != 8) return fail(err, "RLE8 compression needs 8 bits a pixel, not " + num(b));
        break;
    case BI_RLE4:
        if (b != 4) return fail(err, "RLE4 compression needs 4 bits a pixel, not " + num(b));
        break;
    case BI_BITFIELDS:
        if (b != 16 && b != 32) return fail(err, "bit fields need 16 or 32 bits a pixel, not " + num(b));
        break;
    default: return fail(err, "compression " + num(in.compression) + " is not supported");
    }
    if (in.top_down && in.compression != BI_RGB && in.compression != BI_BITFIELDS)
        return fail(err, "a compressed picture cannot be stored top-down");

    // Masks: in the header from 52 bytes on, else just after a 40-byte one.
    size_t headers_end = FILE_HEADER_SIZE + hsize;
    // These defaults serve uncompressed pixels, 5-5-5 at 16 bits. Bit-field pictures replace them
    // below.
    if (b == 16) {
        in.masks[0] = 0x7C00; in.masks[1] = 0x03E0; in.masks[2] = 0x001F;
    } else if (b == 32) {
        in.masks[0] = 0xFF0000; in.masks[1] = 0x00FF00; in.masks[2] = 0x0000FF;
    }
    if (in.compression == BI_BITFIELDS) {
        const uint8_t* m = h + 40;
        if (hsize == 40) {
            // After a 40-byte header the masks are 12 bytes of their own, so the earliest pixel
            // offset moves from 54 to 66. Larger headers already include them.
            headers_end += 12;
            if (size < headers_end) return fail(err, "file ends inside its colour masks");
            m = data + FILE_HEADER_SIZE + 40;
        }
        for (int i = 0; i < 3; ++i) in.masks[i] = le32(m + 4 * i);
        // Only overlap is tested here. Empty masks, gaps and masks too wide for the pixel are
        // refused by channel_from_mask during decoding.
        if ((in.masks[0] & in.masks[1]) || (in.masks[0] & in.masks[2]) || (in.masks[1] & in.masks[2]))
            return fail(err, "colour masks overlap");
    }

    // This check and the next also keep off_bits - headers_end and size - off_bits below from
    // wrapping around.
    if (off_bits < headers_end)
        return fail(err, "pixel data offset " + num(off_bits) + " lies inside the headers");
    if (off_bits > size)
        return fail(err, "pixel data offset " + num(off_bits) + " lies outside the " + num(size) + "-byte file");
    in.pixel_offset = off_bits;

    if (b <= 8) {
        const int64_t most = int64_t(1) << b;
        // The palette fills the gap between headers and pixels. With 8 bits, a 40-byte header and
        // pixels at 1078, (1078 - 54) / 4 gives 256 entries; with pixels at 118 it gives 16,
        // enough only if the header declares 16 or fewer.
        const int64_t stored = std::min<int64_t>((off_bits - headers_end) / entry, most);
        const int64_t needed = clr_used == 0 ? most : std::min<int64_t>(clr_used, most);
        if (stored < needed)
            return fail(err, "palette holds " + num(stored) + " colours but the picture uses " + num(needed));
        in.palette_size = int(stored);
    }

    // Uncompressed rows must all be inside the file (the last one may lack
    // its padding).
    if (in.compression == BI_RGB || in.compression == BI_BITFIELDS) {
        const uint64_t stride = ((uint64_t(in.width) * uint64_t(b) + 31) / 32) * 4;
        const uint64_t last = (uint64_t(in.width) * uint64_t(b) + 7) / 8;
        // All rows but the last count with padding. A 1-bit picture 10 wide and 3 high has a
        // stride of 4 and a last row of 2 bytes, so it needs 2 * 4 + 2 = 10 bytes.
        const uint64_t need = uint64_t(off_bits) + stride * uint64_t(in.height - 1) + last;
        if (need > size)
            return fail(err, "pixel data needs " + num(int64_t(need - off_bits)) + " bytes but the file holds " +
                                 num(int64_t(size - off_bits)));
    }
    *info = in;
    return true;
}

// Checks the headers, prepares the palette or channels, and only then allocates and fills the
// bitmap. The caller owns the result and frees it with destroy_bitmap.
BITMAP* bmp_decode(const uint8_t* data, size_t size, int depth, std::string* err) {
    Decoder d{};
    d.data = data;
    d.size = size;
    d.err = err;
    switch (depth) {
    case 15: d.canvas.make = make15; break;
    case 16: d.canvas.make = make16; break;
    case 24: d.canvas.make = make24; break;
    case 32: d.canvas.make = make32; break;
    default: fail(err, "colour depth " + num(depth) + " is not supported"); return nullptr;
    }
    d.canvas.depth = depth;
    if (!bmp_read_info(data, size, &d.info, err)) return nullptr;

    if (d.info.bits <= 8) {
        // Allegro keeps palette entries at 6 bits a channel.
        const size_t entry = d.info.header_size == 12 ? 3 : 4;
        // The palette directly follows the header, since bit-field masks are not accepted at 8
        // bits or fewer.
        const uint8_t* pal = data + FILE_HEADER_SIZE + d.info.header_size;
        for (int i = 0; i < d.info.palette_size; ++i) {
            const uint8_t* e = pal + i * entry;
            // Entries are stored blue, green, red. Dropping the 2 low bits and widening again
            // turns 0x81 into 0x20 and then 0x82.
            d.palette[i] = d.canvas.make(widen(e[2] >> 2, 6), widen(e[1] >> 2, 6), widen(e[0] >> 2, 6));
        }
    } else if (d.info.bits != 24) {
        // Bit-field pictures are excluded, so their green keeps the width its mask gives.
        d.green_via_565 = d.info.bits == 16 && d.info.compression == BI_RGB;
        const char* names[3] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i)
            if (!channel_from_mask(d.info.masks[i], d.info.bits, names[i], &d.ch[i], err)) return nullptr;
    }

    BITMAP* bmp = create_bitmap_ex(depth, d.info.width, d.info.height);
    if (!bmp) {
        fail(err, "out of memory for a " + num(d.info.width) + " x " + num(d.info.height) + " picture");
        return nullptr;
    }
    d.canvas.bmp = bmp;
    bool ok;
    if (d.info.compression == BI_RLE8 || d.info.compression == BI_RLE4) {
        // Run-length data may skip pixels and a new bitmap's contents are undefined, so it is
        // painted first. rows() writes each pixel and needs no clearing.
        clear_to_color(bmp, d.info.palette_size > 0 ? d.palette[0] : 0);
        ok = d.rle(d.info.compression == BI_RLE4);
    } else {
        ok = d.rows();
    }
    if (!ok) {
        // A picture that fails halfway is freed, not handed over partly drawn.
        destroy_bitmap(bmp);
        return nullptr;
    }
    return bmp;
}
