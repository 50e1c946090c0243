#include <allegro.h>
#include <loadpng.h>

#include "base/png_support.h"

#include <cstdio>

#include "base/bytes.h"
#include "base/paths.h"
#include "base/picture.h"

#include <cstring>
#include <strings.h>

void register_png_support() {
    static bool done = false;
    if (done) return;
    register_png_file_type();
    done = true;
}

int save_picture(const char* path, BITMAP* bmp) {
    if (!path || !bmp) return 0;
    register_png_support();
    size_t n = std::strlen(path);
    auto named = [&](const char* ext) { return n >= 4 && strcasecmp(path + n - 4, ext) == 0; };
    const bool png = named(".png");
    // The library's own formats go by their names; any other name is
    // written as BMP, so a picture is never lost to an unknown extension.
    if (!png && !named(".pcx") && !named(".tga")) return save_bmp(path, bmp, nullptr) == 0 ? -1 : 0;
    // A 32-bit bitmap would be written with its unused top byte as alpha:
    // an invisible picture. Write true colour without alpha instead.
    BITMAP* rgb = create_bitmap_ex(24, bmp->w, bmp->h);
    if (!rgb) return 0;
    blit(bmp, rgb, 0, 0, 0, 0, bmp->w, bmp->h);
    int result = png ? save_png(path, rgb, nullptr) : save_bitmap(path, rgb, nullptr);
    destroy_bitmap(rgb);
    return result == 0 ? -1 : 0;
}

BITMAP* load_any_picture(const char* path, std::string* err) {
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
