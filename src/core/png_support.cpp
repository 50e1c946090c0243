#include <allegro.h>
#include <loadpng.h>

#include "core/png_support.h"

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
    bool png = n >= 4 && strcasecmp(path + n - 4, ".png") == 0;
    // Anything not named .png is written as BMP, whatever its extension.
    if (!png) return save_bmp(path, bmp, nullptr) == 0 ? -1 : 0;
    // A 32-bit bitmap would be written with its unused top byte as alpha:
    // an invisible picture. Write true colour without alpha instead.
    BITMAP* rgb = create_bitmap_ex(24, bmp->w, bmp->h);
    if (!rgb) return 0;
    blit(bmp, rgb, 0, 0, 0, 0, bmp->w, bmp->h);
    int result = save_png(path, rgb, nullptr);
    destroy_bitmap(rgb);
    return result == 0 ? -1 : 0;
}
