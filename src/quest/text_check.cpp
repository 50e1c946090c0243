/*
 * Pages a text with split_text_pages and looks at the result in three passes: words cut at a
 * line's end, pages that hold only a paragraph's leftover line, and a last page that draws
 * nothing. The notes come out in that order, not sorted by page. drawn decides throughout what
 * counts as part of a word, so line breaks and blanks are alike here. The picture is built from
 * the same pages, so both describe one layout.
 */
#include "quest/text_check.h"


#include "entities/talk.h"

namespace {

// A character the big font draws a glyph for, other than the blank.
bool drawn(unsigned char c) { return c > 32 && c < 160; }

// Positions from..to-1 are read, cut short at p.count. A run of characters that draw nothing is
// one gap, so words come back parted by single blanks whatever lay between them.
std::string words_of(const TextPage& p, int from, int to, int& count) {
    std::string s;
    count = 0;
    bool in_word = false;
    for (int i = from; i < to && i < p.count; ++i) {
        bool d = drawn(p.chars[i]);
        if (d && !in_word) {
            ++count;
            if (!s.empty()) s += ' ';
        }
        if (d) s += (char)p.chars[i];
        in_word = d;
    }
    return s;
}

// The last drawn character of a page, or 0.
unsigned char last_drawn(const TextPage& p) {
    for (int i = p.count - 1; i >= 0; --i)
        if (drawn(p.chars[i])) return p.chars[i];
    return 0;
}

}  // namespace

// The 0 that last_drawn gives for a blank page is not in the list, so such a page does not end a
// sentence.
bool text_ends_sentence(unsigned char c) {
    return c == '.' || c == '!' || c == '?' || c == ':' || c == '"' || c == ')';
}

std::vector<TextNote> check_text_layout(const unsigned char* data, size_t size) {
    std::vector<TextNote> notes;
    std::vector<TextPage> pages = split_text_pages(data, size);
    // The characters in reading order: pages follow one another without gaps.
    std::vector<unsigned char> all;
    for (const TextPage& p : pages) all.insert(all.end(), p.chars, p.chars + p.count);

    for (size_t i = TEXT_LINE_CHARS; i < all.size(); i += TEXT_LINE_CHARS) {
        if (!drawn(all[i - 1]) || !drawn(all[i])) continue;
        // "run.|Press" is a sentence ending flush with the line, not a cut.
        unsigned char left = all[i - 1];
        if (left == '.' || left == ',' || left == ';' || left == ':' || left == '!' || left == '?') continue;
        size_t a = i - 1, b = i;
        while (a > 0 && drawn(all[a - 1])) --a;
        while (b + 1 < all.size() && drawn(all[b + 1])) ++b;
        std::string word(all.begin() + a, all.begin() + b + 1);
        int page = (int)((i - 1) / TEXT_PAGE_CHARS) + 1;
        int line = (int)((i - 1) % TEXT_PAGE_CHARS / TEXT_LINE_CHARS) + 1;
        notes.push_back({page, line, "'" + std::string(all.begin() + a, all.begin() + i) + "|" +
                         std::string(all.begin() + i, all.begin() + b + 1) + "' runs across the end of the line" +
                         (line == TEXT_PAGE_LINES ? " onto the next page" : "") +
                         ": a word the 28-position cut splits (two words there need a blank between them)"});
    }

    for (size_t p = 1; p < pages.size(); ++p) {
        int first_count = 0, rest_count = 0;
        std::string first = words_of(pages[p], 0, TEXT_LINE_CHARS, first_count);
        // Only the count matters here; a word on the second or third line means that the page is
        // more than a leftover.
        words_of(pages[p], TEXT_LINE_CHARS, TEXT_PAGE_CHARS, rest_count);
        if (first_count == 0 || rest_count != 0) continue;
        // After a finished sentence a one-line page is a new paragraph.
        if (text_ends_sentence(last_drawn(pages[p - 1]))) continue;
        notes.push_back({(int)p + 1, 1, "holds only '" + first + "' (" + std::to_string(first_count) +
                         (first_count == 1 ? " word" : " words") + "): the paragraph of page " +
                         std::to_string(p) + " spilled over; shorten it or split it into pages"});
    }

    // Needs at least one page from split_text_pages, for an empty text too.
    const TextPage& last = pages.back();
    int count = 0;
    words_of(last, 0, last.count, count);
    if (count == 0 && last.count == 0)
        notes.push_back({(int)pages.size(), 1, pages.size() == 1
            ? "the text is empty: the box shows one empty page"
            : "is an empty page: the text's length is a multiple of 84, so the box shows one more page"});
    else if (count == 0)   // blanks or a line break after the last words
        notes.push_back({(int)pages.size(), 1, pages.size() == 1
            ? "the text draws nothing: it holds only blanks or line breaks, and the box shows one blank page"
            : "is a blank page: only blanks or line breaks follow page " + std::to_string(pages.size() - 1) +
              ", so the box shows one more page with nothing on it"});
    return notes;
}

std::string text_layout_picture(const unsigned char* data, size_t size) {
    std::vector<TextPage> pages = split_text_pages(data, size);
    std::string s;
    for (size_t p = 0; p < pages.size(); ++p) {
        s += "page " + std::to_string(p + 1) + "\n";
        for (int l = 0; l < TEXT_PAGE_LINES; ++l) {
            s += '|';
            for (int n = 0; n < TEXT_LINE_CHARS; ++n) {
                int i = l * TEXT_LINE_CHARS + n;
                // The last page may stop before its 84 positions; the rest is shown as blanks.
                unsigned char c = i < pages[p].count ? pages[p].chars[i] : ' ';
                s += drawn(c) ? (char)c : ' ';
            }
            s += "|\n";
        }
    }
    return s;
}

