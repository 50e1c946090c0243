// Talking to the character in front of the hero, and text files shown page
// by page in a framed box at the top of the view.
#include <allegro.h>

#include "entities/talk.h"

#include "platform/i_system.h"
#include "base/paths.h"
#include "base/state.h"
#include "entities/entity.h"
#include "render/render.h"
#include "render/text_box.h"

namespace {

constexpr int TALK_REACH = 3;         // how far the boxes may overlap and still talk
constexpr int PAGE_PAUSE_MS = 200;

// The edge lies within [lo, hi], both ends included: unlike the boxes'
// overlap, a hero whose side only touches the character's still talks.
bool edge_in_span(int edge, int lo, int hi) { return edge >= lo && edge <= hi; }

// The hero's left or right edge within the character's columns.
bool beside_in_columns(const Rect& hero, const Rect& c) {
    return edge_in_span(hero.left, c.left, c.right) || edge_in_span(hero.right, c.left, c.right);
}

// The hero's top or bottom edge within the character's rows.
bool beside_in_rows(const Rect& hero, const Rect& c) {
    return edge_in_span(hero.top, c.top, c.bottom) || edge_in_span(hero.bottom, c.top, c.bottom);
}

}  // namespace

void (*text_page_shown)() = nullptr;

TextReader text_reader_file(FILE* f) { return TextReader{f, nullptr, 0, 0}; }

TextReader text_reader_bytes(const unsigned char* data, size_t size) {
    return TextReader{nullptr, data, data ? size : 0, 0};
}

int read_text_char(TextReader& r) {
    if (r.file) {
        int c = std::fgetc(r.file);
        if (c == '\r') {
            // Text mode on this platform does not fold CR LF; do it here.
            int next = std::fgetc(r.file);
            if (next == '\n') return '\n';
            if (next != EOF) std::ungetc(next, r.file);
        }
        return c == EOF ? -1 : c;
    }
    if (r.pos >= r.size) return -1;
    int c = r.data[r.pos++];
    if (c == '\r' && r.pos < r.size && r.data[r.pos] == '\n') {
        ++r.pos;
        return '\n';
    }
    return c;
}

bool read_text_page(TextReader& r, TextPage& page) {
    page.count = 0;
    int pen = 0, line = 0;
    bool ended = false;
    while (!ended && line < TEXT_PAGE_LINES) {
        int c = read_text_char(r);
        if (c < 0) {
            ended = true;
        } else {
            page.chars[page.count++] = (unsigned char)c;
            pen += TEXT_ADVANCE;
        }
        if (pen > MAX_LINE_X) {
            pen = 0;
            ++line;
        }
    }
    return ended;
}

std::vector<TextPage> split_text_pages(const unsigned char* data, size_t size) {
    std::vector<TextPage> pages;
    TextReader r = text_reader_bytes(data, size);
    bool ended = false;
    while (!ended) {
        pages.emplace_back();
        ended = read_text_page(r, pages.back());
    }
    return pages;
}

bool show_text_file(const char* name) {
    if (!name) return false;
    char field[NAME_FIELD_SIZE];
    copy_name_field(field, name);
    char path[PATH_BUFFER_SIZE];
    if (!join_data_path(path, "./Texts/", field)) return false;
    FILE* f = open_data_file(path, "r");
    if (!f) return false;

    TextReader r = text_reader_file(f);
    bool ended = false;
    while (!ended) {
        TextPage page;
        ended = read_text_page(r, page);
        if (pending_text_box) destroy_bitmap(pending_text_box);
        pending_text_box = build_text_page(page.chars, page.count);
        draw_frame();
        if (text_page_shown) text_page_shown();
        i_pause(PAGE_PAUSE_MS);
        if (!i_wait_key(KEY_Z)) break;   // the run is over: stop paging
        i_pause(PAGE_PAUSE_MS);
    }
    std::fclose(f);
    return true;
}

bool talk_reaches(const Rect& h, uint8_t dir, const Rect& c) {
    int gap;
    bool beside;
    switch (dir) {
    case Down:
        gap = h.bottom - c.top;
        beside = beside_in_columns(h, c);
        break;
    case Left:
        gap = c.right - h.left;
        beside = beside_in_rows(h, c);
        break;
    case Up:
        gap = c.bottom - h.top;
        beside = beside_in_columns(h, c);
        break;
    case Right:
        gap = h.right - c.left;
        beside = beside_in_rows(h, c);
        break;
    default:
        return false;
    }
    return gap >= 0 && gap <= TALK_REACH && beside;
}

int talk_partner() {
    const Rect h = entity_box(hero());
    int count = entity_count < ENTITY_CAPACITY ? entity_count : ENTITY_CAPACITY;
    for (int i = 0; i < count; ++i) {
        const Entity& ch = entities[i];
        if (ch.kind == Character && talk_reaches(h, hero().dir, entity_box(ch))) return i;
    }
    return -1;
}

bool try_talk() {
    int i = talk_partner();
    if (i < 0) return false;
    Entity& c = entities[i];
    // The character turns to face the hero.
    static constexpr uint8_t facing_back[4] = {Up, Right, Down, Left};
    c.dir = facing_back[hero().dir & 3];
    char file[NAME_FIELD_SIZE] = "";
    if (const NpcInfo* info = npc_info(c)) copy_name_field(file, info->text_file);
    draw_frame();
    return show_text_file(file);
}
