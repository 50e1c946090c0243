// Talking to characters and paging text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/rect.h"
#include "base/sizes.h"

constexpr int TEXT_BOX_W = VIEW_W;
constexpr int TEXT_BOX_H = 80;
constexpr int TEXT_LINE_CHARS = 28;
constexpr int TEXT_PAGE_LINES = 3;
constexpr int TEXT_PAGE_CHARS = TEXT_LINE_CHARS * TEXT_PAGE_LINES;
constexpr int MAX_LINE_X = 272;
// The game pages a text as it reads it, with no end; the tools read a text
// whole and no more than this (over 12000 pages).
constexpr size_t TEXT_TOOL_MAX_BYTES = size_t(1) << 20;
constexpr int TEXT_ADVANCE = 10;     // pen step per character
constexpr int TEXT_MARGIN = 16;      // first glyph and first line on the page
constexpr int TEXT_LINE_STEP = 16;

// The talk test: a hero with box `hero` facing `dir` talks to the character
// with box `character`. The linter asks it too.
bool talk_reaches(const Rect& hero, uint8_t dir, const Rect& character);
// The slot of the character standing right against the side the hero
// faces, or -1.
int talk_partner();
bool try_talk();
bool show_text_file(const char* name);
// Called, when set, right after each page is presented and before the wait
// for Z: the headless runner takes its page shots here.
extern void (*text_page_shown)();

// Characters of a text, read from an open file or from memory. A CR LF pair
// reads as one LF, as a text-mode read would give it.
struct TextReader {
    FILE* file;                    // read when not null
    const unsigned char* data;     // otherwise these bytes
    size_t size;
    size_t pos;
};
TextReader text_reader_file(FILE* f);
TextReader text_reader_bytes(const unsigned char* data, size_t size);
// The next character, or -1 once the text has ended (a read error ends it too).
int read_text_char(TextReader& r);

// The characters of one page, in reading order.
struct TextPage {
    int count;
    unsigned char chars[TEXT_PAGE_CHARS];
};
// Fills one page the way the box does: characters until three lines of 28
// are full or a read meets the end. Returns true when the end was met, so
// the page is the last one (it may be empty).
bool read_text_page(TextReader& r, TextPage& page);
// Every page of a text held in memory; at least one.
std::vector<TextPage> split_text_pages(const unsigned char* data, size_t size);

// Where character n of a page is drawn.
inline int text_glyph_x(int n) { return TEXT_MARGIN + TEXT_ADVANCE * (n % TEXT_LINE_CHARS); }
inline int text_glyph_y(int n) { return TEXT_MARGIN + TEXT_LINE_STEP * (n / TEXT_LINE_CHARS); }
