// libFuzzer target: text files. The pager on arbitrary bytes: the pages
// from memory and from an open file must agree, hold every character once
// in order (a CR LF pair as one LF), be full but for the last; and a page
// drawn from any bytes must keep its glyphs inside the text area.
#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/state.h"
#include "platform/i_system.h"
#include "core/startup.h"
#include "entities/talk.h"
#include "render/text_box.h"
#include "world/sprites.h"

namespace {

// Where glyphs may land: from the first glyph's corner to the end of the
// last one of line 2.
constexpr int AREA_LEFT = TEXT_MARGIN;
constexpr int AREA_TOP = TEXT_MARGIN;
constexpr int AREA_RIGHT = TEXT_MARGIN + TEXT_ADVANCE * (TEXT_LINE_CHARS - 1) + 16;
constexpr int AREA_BOTTOM = TEXT_MARGIN + TEXT_LINE_STEP * (TEXT_PAGE_LINES - 1) + 16;
// Drawing every page of a long text reaches nothing new after a few.
constexpr size_t PAGES_DRAWN = 4;

BITMAP* empty_page = nullptr;   // the frame alone

[[noreturn]] void finding(const char* why) {
    std::fprintf(stderr, "fuzz_text: %s\n", why);
    std::abort();
}

// Cells with a magenta border, so masked drawing has holes to skip.
BITMAP* pattern_bitmap(int w, int h, int seed) {
    BITMAP* b = create_bitmap(w, h);
    if (!b) finding("no bitmap");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool hole = x % 16 < 2 || y % 16 < 3 || (x + y) % 7 == 0;
            putpixel(b, x, y, hole ? makecol(255, 0, 255) : makecol((x * 5 + seed) & 255, (y * 3) & 255, seed * 40 & 255));
        }
    return b;
}

std::vector<TextPage> pages_from_file(const uint8_t* data, size_t size) {
    std::vector<TextPage> pages;
    // fmemopen refuses no bytes at all; an empty file reads the same.
    static const uint8_t nothing = 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(size ? data : &nothing), size ? size : 1, "rb");
    if (!f) finding("fmemopen failed");
    if (!size) std::fgetc(f);
    TextReader r = text_reader_file(f);
    bool ended = false;
    while (!ended) {
        pages.emplace_back();
        ended = read_text_page(r, pages.back());
    }
    std::fclose(f);
    return pages;
}

bool same_pages(const std::vector<TextPage>& a, const std::vector<TextPage>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].count != b[i].count || std::memcmp(a[i].chars, b[i].chars, size_t(a[i].count)) != 0)
            return false;
    return true;
}

// The page's frame outside the text area must be the frame alone.
void check_page(BITMAP* page) {
    if (!page) finding("build_text_page gave no page");
    if (page->w != TEXT_BOX_W || page->h != TEXT_BOX_H || bitmap_color_depth(page) != 16)
        finding("page size");
    const size_t px = 2;   // bytes of a 16-bit pixel
    for (int y = 0; y < TEXT_BOX_H; ++y) {
        const uint8_t* got = page->line[y];
        const uint8_t* want = empty_page->line[y];
        bool same;
        if (y < AREA_TOP || y >= AREA_BOTTOM)
            same = !std::memcmp(got, want, px * TEXT_BOX_W);
        else
            same = !std::memcmp(got, want, px * AREA_LEFT) &&
                   !std::memcmp(got + px * AREA_RIGHT, want + px * AREA_RIGHT, px * (TEXT_BOX_W - AREA_RIGHT));
        if (!same) finding("a glyph outside the text area");
    }
    destroy_bitmap(page);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    i_init_virtual();
    set_color_depth(16);
    // 16 glyphs a row from code 32: 8 rows reach code 159, the last drawn.
    big_font_bitmap = pattern_bitmap(256, 128, 1);
    for (int i = 0; i < 15; ++i) {
        BITMAP* piece = pattern_bitmap(16, 16, 2 + i);
        dialog_pieces[i] = get_rle_sprite(piece);
        destroy_bitmap(piece);
    }
    empty_page = build_text_page(nullptr, 0);
    if (!empty_page) finding("no empty page");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so any read past them is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);

    const std::vector<TextPage> pages = split_text_pages(copy, size);
    if (pages.empty()) finding("no page");
    std::string read;
    for (size_t i = 0; i < pages.size(); ++i) {
        const TextPage& p = pages[i];
        const bool last = i + 1 == pages.size();
        // A full page ends before the read that meets the end: the last
        // page is never full, every other one is.
        if (last ? p.count < 0 || p.count >= TEXT_PAGE_CHARS : p.count != TEXT_PAGE_CHARS)
            finding("a page of the wrong length");
        read.append(reinterpret_cast<const char*>(p.chars), size_t(p.count));
    }
    std::string want;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        want += char(data[i]);
    }
    if (read != want) finding("the pages do not hold the text");
    if (!same_pages(pages, pages_from_file(copy, size))) finding("file and memory pages differ");

    for (size_t i = 0; i < pages.size() && i < PAGES_DRAWN; ++i)
        check_page(build_text_page(pages[i].chars, pages[i].count));
    if (pages.size() > PAGES_DRAWN) check_page(build_text_page(pages.back().chars, pages.back().count));
    // The raw bytes as one page: a count past a page is cut to one.
    check_page(build_text_page(copy, size > 0x7fffffff ? 0x7fffffff : int(size)));
    std::free(copy);
    return 0;
}
