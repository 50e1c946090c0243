// engine-tool scale: a picture enlarged by one of the output stage's 2x
// filters, at the colour depth the game would run in.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display_layout.h"
#include "platform/i_system.h"
#include "base/picture.h"
#include "base/png_support.h"
#include "output/output.h"
#include "output/scalers.h"
#include "tools/engine_tool/commands.h"
#include "tools/engine_tool/pictures.h"

namespace {

// Enlarges one picture to twice its size and writes it out. cmd_scale checks the options first,
// then sets the colour depth, loads IN, brings it to that depth with to_depth, runs the chosen
// filter into a second bitmap and saves that. The bitmap from to_depth may be the loaded one
// itself, which is why the clean-up compares the two. Bad arguments give status 2; a failed load,
// allocation or save gives 1.
const char* const USAGE =
    "usage: engine-tool scale --filter double|2xsai|eagle [--depth 15|16|24|32] IN OUT\n"
    "\n"
    "Reads the picture IN (BMP or PNG), converts it to the colour depth (16 unless\n"
    "told), enlarges it to twice its width and height and writes OUT: PNG when its\n"
    "name ends in .png, else a 24-bit BMP.\n"
    "  double  every pixel becomes a 2 x 2 block (\"DOUBLE SIZE\")\n"
    "  2xsai   the Super 2xSaI scaler (\"2xSAI\")\n"
    "  eagle   the Super Eagle scaler (\"SUPER EAGLE\")\n";

int bad_usage(const char* why) {
    std::fprintf(stderr, "engine-tool scale: %s\n%s", why, USAGE);
    return 2;
}

// The value of "--name VALUE" or "--name=VALUE" at argv[i]; advances i.
bool option_value(int argc, char** argv, int& i, const char* name, std::string& out) {
    // The name has to be followed by '=' or the end of the word, so "--filters" is no match and
    // ends as an unknown option. With "--depth=24" the length is 7 and the value starts at index
    // 8. A name that comes last yields an empty value, which the checks in cmd_scale then refuse.
    const size_t n = std::strlen(name);
    if (std::strncmp(argv[i], name, n) != 0) return false;
    if (argv[i][n] == '=') {
        out = argv[i] + n + 1;
        return true;
    }
    if (argv[i][n] != '\0') return false;
    if (i + 1 >= argc) {
        out.clear();
        return true;
    }
    out = argv[++i];
    return true;
}


}  // namespace

// The picture in `depth`, each pixel through makecol_depth, when the loader
// gave another depth.
BITMAP* to_depth(BITMAP* pic, int depth) {
    // Returns the same bitmap when nothing has to change and a new one otherwise, and does not
    // free its argument, so the caller must compare pointers before destroying both. Null means
    // the new bitmap could not be made.
    const int from = bitmap_color_depth(pic);
    if (from == depth) return pic;
    BITMAP* out = create_bitmap_ex(depth, pic->w, pic->h);
    if (!out) return nullptr;
    for (int y = 0; y < pic->h; ++y)
        for (int x = 0; x < pic->w; ++x) {
            const int c = getpixel(pic, x, y);
            putpixel(out, x, y,
                     makecol_depth(depth, getr_depth(from, c), getg_depth(from, c),
                                   getb_depth(from, c)));
        }
    return out;
}

int cmd_scale(int argc, char** argv) {
    std::string filter, depth_text = "16";
    const char* paths[2] = {nullptr, nullptr};
    int path_count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (option_value(argc, argv, i, "--filter", value)) {
            filter = value;
        } else if (option_value(argc, argv, i, "--depth", value)) {
            depth_text = value;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return bad_usage((std::string("unknown option ") + argv[i]).c_str());
        } else {
            if (path_count == 2) return bad_usage("too many arguments");
            paths[path_count++] = argv[i];
        }
    }
    if (filter != "double" && filter != "2xsai" && filter != "eagle")
        return bad_usage(filter.empty() ? "--filter is required" : "unknown filter");
    const int depth = std::atoi(depth_text.c_str());
    // The text is compared, not the number, so "16x" is refused although atoi reads 16 from it.
    if (depth_text != "15" && depth_text != "16" && depth_text != "24" && depth_text != "32")
        return bad_usage("the depth is 15, 16, 24 or 32");
    if (path_count != 2) return bad_usage("IN and OUT are required");

    i_init_virtual();
    set_color_depth(depth);
    init_colour_masks(depth);

    std::string err;
    BITMAP* loaded = load_any_picture(paths[0], &err);
    if (!loaded) {
        std::fprintf(stderr, "engine-tool scale: %s: %s\n", paths[0], err.c_str());
        return 1;
    }
    BITMAP* pic = to_depth(loaded, depth);
    BITMAP* out = pic ? create_bitmap_ex(depth, 2 * pic->w, 2 * pic->h) : nullptr;
    if (!out) {
        std::fprintf(stderr, "engine-tool scale: %s: picture too large\n", paths[0]);
        // Here pic may be null, the loaded bitmap or a copy; only a copy needs a destroy of its
        // own.
        if (pic && pic != loaded) destroy_bitmap(pic);
        destroy_bitmap(loaded);
        return 1;
    }
    // A new Allegro bitmap holds whatever its memory held before, so it is cleared before the
    // filter draws.
    clear_bitmap(out);
    if (filter == "double")
        enlarge_rows(pic, out, 2, 0, pic->h);
    else if (filter == "2xsai")
        super_2xsai(pic, out, 0, 0, 0, 0, pic->w, pic->h);
    else
        super_eagle(pic, out, 0, 0, 0, 0, pic->w, pic->h);

    std::string why;
    // The outcome is kept so that the bitmaps are freed on one path, whether the save worked or
    // not.
    const int saved = save_picture(paths[1], out, &why);
    destroy_bitmap(out);
    if (pic != loaded) destroy_bitmap(pic);
    destroy_bitmap(loaded);
    if (!saved) {
        std::fprintf(stderr, "engine-tool scale: cannot write %s: %s\n", paths[1], why.c_str());
        return 1;
    }
    return 0;
}
