// Talking to the character in front of the hero, and text files shown page
// by page in a framed box at the top of the view.
#include <allegro.h>

#include "entities/talk.h"

#include "platform/i_system.h"
#include "base/paths.h"
#include "base/state.h"
#include "entities/dialog_frame.h"
#include "entities/entity.h"
#include "render/font.h"
#include "render/render.h"

namespace {

constexpr uint8_t FRAME_ROWS[] = {0, 1, 2, 3, 4};   // every piece row, top to bottom
constexpr int TALK_REACH = 3;         // how far the boxes may overlap and still talk
constexpr int PAGE_PAUSE_MS = 200;

// a's edge lies within b's span, both ends included.
bool edge_in_span(int edge, int span_start, int span_len) {
    return edge >= span_start && edge <= span_start + span_len;
}

// The hero's left or right edge (or top or bottom) within the character's span.
bool spans_overlap(int a, int a_len, int b, int b_len) {
    return edge_in_span(a, b, b_len) || edge_in_span(a + a_len, b, b_len);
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

BITMAP* build_text_page(const unsigned char* chars, int count) {
    BITMAP* page = create_bitmap(TEXT_BOX_W, TEXT_BOX_H);
    if (!page) return nullptr;
    clear_to_color(page, bitmap_mask_color(page));
    draw_dialog_frame(page, FRAME_ROWS, 5);
    if (count > TEXT_PAGE_CHARS) count = TEXT_PAGE_CHARS;
    for (int n = 0; chars && n < count; ++n)
        draw_glyph(text_glyph_x(n), text_glyph_y(n), page, chars[n]);
    return page;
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
        text_box_x = 0;
        text_box_y = 0;
        draw_frame();
        if (text_page_shown) text_page_shown();
        i_pause(PAGE_PAUSE_MS);
        if (!i_wait_key(KEY_Z)) break;   // the run is over: stop paging
        i_pause(PAGE_PAUSE_MS);
    }
    std::fclose(f);
    return true;
}

int talk_partner() {
    const Entity& h = hero();
    int count = entity_count < ENTITY_CAPACITY ? entity_count : ENTITY_CAPACITY;
    for (int i = 0; i < count; ++i) {
        const Entity& c = entities[i];
        if (c.kind != Character) continue;
        int gap;
        bool beside;
        switch (h.dir) {
        case Down:
            gap = (h.y + h.h) - c.y;
            beside = spans_overlap(h.x, h.w, c.x, c.w);
            break;
        case Left:
            gap = (c.x + c.w) - h.x;
            beside = spans_overlap(h.y, h.h, c.y, c.h);
            break;
        case Up:
            gap = (c.y + c.h) - h.y;
            beside = spans_overlap(h.x, h.w, c.x, c.w);
            break;
        case Right:
            gap = (h.x + h.w) - c.x;
            beside = spans_overlap(h.y, h.h, c.y, c.h);
            break;
        default:
            return -1;
        }
        if (gap >= 0 && gap <= TALK_REACH && beside) return i;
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
