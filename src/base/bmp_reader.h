// Our own BMP reader. Allegro's crashes or runs away on malformed files, so
// every picture is decoded here from a memory buffer, with every size checked
// before anything is allocated and every read checked against the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct BITMAP;

constexpr int BMP_MAX_SIDE = 4096;                      // pixels, either side
constexpr size_t BMP_MAX_FILE_BYTES = size_t(64) << 20;  // read no more than this

// What the headers of a BMP declare, once they passed every check.
struct BmpInfo {
    int width;             // 1..BMP_MAX_SIDE
    int height;            // 1..BMP_MAX_SIDE
    bool top_down;         // rows stored top row first (negative height)
    int bits;              // 1, 4, 8, 16, 24 or 32 bits a pixel
    uint32_t compression;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    int header_size;       // 12, 40, 52, 56, 108 or 124
    int palette_size;      // colours stored in the file (0 above 8 bits)
    uint32_t masks[3];     // red, green and blue masks of 16 and 32-bit pixels
    size_t pixel_offset;   // where the pixel data starts
};

// Checks the headers of the BMP in data[0..size) and fills info. Returns
// false with a message in err (when given) when the file is not one we read.
bool bmp_read_info(const uint8_t* data, size_t size, BmpInfo* info, std::string* err);

// Decodes the BMP into a new memory bitmap of `depth` bits (15, 16, 24 or
// 32), each pixel made with makecol of that depth, equal to what Allegro's
// own loader and colour conversion give for a valid file. Returns nullptr
// with a message in err for anything malformed or too large.
BITMAP* bmp_decode(const uint8_t* data, size_t size, int depth, std::string* err);
