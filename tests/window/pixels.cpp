// window-pixels: small picture checks for the real-window tests, on binary
// PPM files (ImageMagick writes them from screenshots and BMPs).
//
//   window-pixels same A.ppm B.ppm          equal at 5-6-5 precision
//   window-pixels depth16 A.ppm             every pixel is a 16-bit colour
//   window-pixels colours A.ppm             number of distinct colours
//   window-pixels count A.ppm X Y W H R G B pixels of that colour (5-6-5) in the box
//   window-pixels reduce A.ppm X Y W H F OUT.ppm
//                                           the box, enlarged F times, back at its own
//                                           size: every F x F block one colour and
//                                           everything around the box black
//
// The game draws in 16 bits; X hands a 16-bit picture back widened to 8 bits
// a channel (96 reads as 99), so pictures are compared on their top 5, 6 and
// 5 bits only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;   // w * h * 3
    const unsigned char* at(int x, int y) const { return &rgb[((size_t)y * w + x) * 3]; }
};

int skip_space_and_comments(FILE* f) {
    int c = std::fgetc(f);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = std::fgetc(f);
        if (c != '#') return c;
        while (c != '\n' && c != EOF) c = std::fgetc(f);
    }
}

bool read_number(FILE* f, int& out) {
    int c = skip_space_and_comments(f);
    if (c < '0' || c > '9') return false;
    long v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        if (v > 1000000) return false;
        c = std::fgetc(f);
    }
    out = (int)v;
    return true;   // the one whitespace byte after the number is consumed
}

bool load_ppm(const char* path, Picture& p) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "window-pixels: cannot open %s\n", path);
        return false;
    }
    int maxval = 0;
    bool ok = std::fgetc(f) == 'P' && std::fgetc(f) == '6' && read_number(f, p.w) &&
              read_number(f, p.h) && read_number(f, maxval) && maxval == 255 && p.w > 0 && p.h > 0;
    if (ok) {
        p.rgb.resize((size_t)p.w * p.h * 3);
        ok = std::fread(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size();
    }
    std::fclose(f);
    if (!ok) std::fprintf(stderr, "window-pixels: %s is not an 8-bit binary PPM\n", path);
    return ok;
}

// The 16-bit colour a pixel stands for.
unsigned to565(const unsigned char* c) {
    return (unsigned)(c[0] >> 3) << 11 | (unsigned)(c[1] >> 2) << 5 | (unsigned)(c[2] >> 3);
}

// A channel value a 16-bit picture can show: the top bits with the low ones
// zero (the runner's BMPs), or widened to the full range as X does, which is
// within one of top * 255 / (2^bits - 1) (Allegro's conversion tables round
// either way).
bool widened(unsigned v, int bits) {
    const unsigned top = v >> (8 - bits);
    if (v == top << (8 - bits)) return true;
    const double full = top * 255.0 / ((1 << bits) - 1);
    return v > full - 1.0 && v < full + 1.0;
}

int cmd_same(const Picture& a, const Picture& b, const char* an, const char* bn) {
    if (a.w != b.w || a.h != b.h) {
        std::printf("%s is %dx%d, %s is %dx%d\n", an, a.w, a.h, bn, b.w, b.h);
        return 1;
    }
    long differ = 0;
    int x0 = a.w, y0 = a.h, x1 = -1, y1 = -1, fx = -1, fy = -1;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (to565(a.at(x, y)) == to565(b.at(x, y))) continue;
            if (!differ++) fx = x, fy = y;
            if (x < x0) x0 = x;
            if (y < y0) y0 = y;
            if (x > x1) x1 = x;
            if (y > y1) y1 = y;
        }
    if (!differ) return 0;
    const unsigned char *pa = a.at(fx, fy), *pb = b.at(fx, fy);
    std::printf("%ld pixels differ in the box (%d,%d)-(%d,%d); first at (%d,%d): %d,%d,%d against %d,%d,%d\n",
                differ, x0, y0, x1, y1, fx, fy, pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]);
    return 1;
}

int cmd_depth16(const Picture& p, const char* name) {
    long bad = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const unsigned char* c = p.at(x, y);
            if (widened(c[0], 5) && widened(c[1], 6) && widened(c[2], 5)) continue;
            if (!bad++) fx = x, fy = y;
        }
    if (!bad) return 0;
    const unsigned char* c = p.at(fx, fy);
    std::printf("%s: %ld pixels are no 16-bit colour; first at (%d,%d): %d,%d,%d\n", name, bad, fx, fy,
                c[0], c[1], c[2]);
    return 1;
}

int cmd_colours(const Picture& p) {
    std::set<unsigned> seen;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const unsigned char* c = p.at(x, y);
            seen.insert((unsigned)c[0] << 16 | (unsigned)c[1] << 8 | c[2]);
        }
    std::printf("%zu\n", seen.size());
    return 0;
}

int cmd_count(const Picture& p, char** v) {
    int n[7];
    for (int i = 0; i < 7; ++i) n[i] = std::atoi(v[i]);
    const unsigned char want[3] = {(unsigned char)n[4], (unsigned char)n[5], (unsigned char)n[6]};
    const unsigned key = to565(want);
    long count = 0;
    for (int y = n[1]; y < n[1] + n[3]; ++y)
        for (int x = n[0]; x < n[0] + n[2]; ++x)
            if (x >= 0 && y >= 0 && x < p.w && y < p.h && to565(p.at(x, y)) == key) ++count;
    std::printf("%ld\n", count);
    return 0;
}

bool save_ppm(const char* name, const Picture& p) {
    FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", p.w, p.h);
    bool ok = std::fwrite(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size();
    return std::fclose(f) == 0 && ok;
}

int cmd_reduce(const Picture& p, char** v) {
    int x0 = std::atoi(v[0]), y0 = std::atoi(v[1]), w = std::atoi(v[2]), h = std::atoi(v[3]);
    int f = std::atoi(v[4]);
    if (f < 1 || w % f || h % f || x0 < 0 || y0 < 0 || x0 + w > p.w || y0 + h > p.h) {
        std::printf("the box (%d,%d) %dx%d at factor %d does not fit the %dx%d picture\n", x0, y0, w,
                    h, f, p.w, p.h);
        return 1;
    }
    long lit = 0, mixed = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            bool inside = x >= x0 && y >= y0 && x < x0 + w && y < y0 + h;
            if (!inside) {
                if (to565(p.at(x, y)) != 0) ++lit;
            } else if (to565(p.at(x, y)) != to565(p.at(x - (x - x0) % f, y - (y - y0) % f))) {
                ++mixed;
            }
        }
    if (lit || mixed) {
        std::printf("%ld pixels around the box are not black, %ld inside differ from their block\n",
                    lit, mixed);
        return 1;
    }
    Picture out;
    out.w = w / f;
    out.h = h / f;
    out.rgb.resize((size_t)out.w * out.h * 3);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            std::memcpy(&out.rgb[((size_t)y * out.w + x) * 3], p.at(x0 + x * f, y0 + y * f), 3);
    if (!save_ppm(v[5], out)) {
        std::printf("cannot write %s\n", v[5]);
        return 1;
    }
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: window-pixels same A.ppm B.ppm | depth16 A.ppm | colours A.ppm |\n"
                 "       count A.ppm X Y W H R G B | reduce A.ppm X Y W H F OUT.ppm\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string cmd = argv[1];
    Picture a, b;
    if (cmd == "same" && argc == 4) {
        if (!load_ppm(argv[2], a) || !load_ppm(argv[3], b)) return 2;
        return cmd_same(a, b, argv[2], argv[3]);
    }
    if ((cmd == "depth16" || cmd == "colours") && argc == 3) {
        if (!load_ppm(argv[2], a)) return 2;
        return cmd == "depth16" ? cmd_depth16(a, argv[2]) : cmd_colours(a);
    }
    if (cmd == "count" && argc == 10) {
        if (!load_ppm(argv[2], a)) return 2;
        return cmd_count(a, argv + 3);
    }
    if (cmd == "reduce" && argc == 9) {
        if (!load_ppm(argv[2], a)) return 2;
        return cmd_reduce(a, argv + 3);
    }
    return usage();
}
