/*
 * Writes bitmaps as picture files and reads pictures for the tools. Saving takes two steps:
 * encode_picture lets the library write a scratch file and reads its bytes back, then save_picture
 * hands them to write_output_file, so a failed encoding never touches the named file. Loading goes
 * by the first bytes, not the extension, to choose between the PNG addon and load_picture.
 */
#include <allegro.h>
#include <loadpng.h>

#include "base/png_support.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/bmp_reader.h"
#include "base/bytes.h"
#include "base/file_read.h"
#include "base/file_write.h"
#include "base/paths.h"
#include "base/picture.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

void register_png_support() {
    static bool done = false;
    if (done) return;
    register_png_file_type();
    done = true;
}

// The library writes only to a name: it writes a private scratch file, and
// the bytes reach the named file through the shared writer.
bool encode_picture(const char* path, BITMAP* bmp, std::vector<uint8_t>& bytes, std::string& err) {
    size_t n = std::strlen(path);
    // The length test keeps path + n - 4 inside the string. Case is ignored, so "Shot.PNG" is a
    // PNG.
    auto named = [&](const char* ext) { return n >= 4 && strcasecmp(path + n - 4, ext) == 0; };
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/engine-picture-XXXXXX";
    // mkstemp fills in the six X's in place, so it needs a writable copy with its own NUL.
    std::vector<char> scratch(pattern.begin(), pattern.end());
    scratch.push_back('\0');
    int fd = mkstemp(scratch.data());
    if (fd < 0) {
        err = std::string("cannot make a scratch file: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    int result = -1;
    if (named(".png") || named(".pcx") || named(".tga")) {
        // A 32-bit bitmap would be written with its unused top byte as
        // alpha: an invisible picture. Write true colour without alpha.
        BITMAP* rgb = create_bitmap_ex(24, bmp->w, bmp->h);
        // Without a 24-bit copy, result stays -1 and the call ends as an encoding failure.
        if (rgb) {
            blit(bmp, rgb, 0, 0, 0, 0, bmp->w, bmp->h);
            result = named(".png")   ? save_png(scratch.data(), rgb, nullptr)
                     : named(".pcx") ? save_pcx(scratch.data(), rgb, nullptr)
                                     : save_tga(scratch.data(), rgb, nullptr);
            destroy_bitmap(rgb);
        }
    } else {
        // Any other name is written as BMP, so a picture is never lost to
        // an unknown extension.
        result = save_bmp(scratch.data(), bmp, nullptr);
    }
    // The one size limit holds for each format, and a failed read leaves its own reason in err.
    // The scratch file goes either way.
    bool ok = result == 0 && read_whole_file(scratch.data(), BMP_MAX_FILE_BYTES, bytes, &err);
    if (result != 0) err = "the picture cannot be encoded";
    ::unlink(scratch.data());
    return ok;
}


int save_picture(const char* path, BITMAP* bmp, std::string* err) {
    std::string why;
    std::vector<uint8_t> bytes;
    bool ok = path && bmp;
    if (!ok) why = "no picture";
    if (ok) {
        register_png_support();
        ok = encode_picture(path, bmp, bytes, why) && write_output_file(path, bytes.data(), bytes.size(), why);
    }
    if (!ok && err) *err = why;
    // Success is -1, so callers compare with 0 rather than test for a positive value.
    return ok ? -1 : 0;
}

bool write_picture_file(const char* path, BITMAP* bmp, std::string& why) {
    if (!bmp) {
        why = "there is no picture to save";
        return false;
    }
    return save_picture(path, bmp, &why) != 0;
}

BITMAP* load_any_picture(const char* path, std::string* err) {
    // Just enough to reach the size: the signature is bytes 0 to 7, the chunk length 8 to 11,
    // "IHDR" 12 to 15, the width 16 to 19 and the height 20 to 23.
    unsigned char head[24];
    FILE* f = open_data_file(path, "rb", err);
    if (!f) return nullptr;
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 8 || std::memcmp(head, signature, 8) != 0) return load_picture(path, err);
    if (n < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        if (err) *err = "PNG picture without its header chunk";
        return nullptr;
    }
    uint32_t w = be32(head + 16), h = be32(head + 20);
    // Both are unsigned, so a value with its top bit set is refused as too large, before the addon
    // reads the file.
    if (w < 1 || h < 1 || w > 4096 || h > 4096) {
        if (err) *err = "picture is " + std::to_string(w) + " x " + std::to_string(h) +
                        " pixels: outside 1 to 4096 a side";
        return nullptr;
    }
    register_png_support();
    BITMAP* b = load_png(path, nullptr);
    if (!b && err) *err = "PNG picture cannot be read";
    return b;
}
