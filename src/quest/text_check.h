// How a text file pages in the game's box, and the traps of that layout: a
// page left holding the last few words of a paragraph, a word the
// 28-position cut splits, a last page with nothing to draw.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TextNote {
    int page;          // from 1
    int line;          // from 1
    std::string message;
};

// The notes for a text of `size` bytes, paged exactly as the game pages it.
std::vector<TextNote> check_text_layout(const unsigned char* data, size_t size);
// Whether a page ending in `c` ends a sentence, so that a one-line page
// after it starts something new rather than spilling over.
bool text_ends_sentence(unsigned char c);
// Every page as three lines of 28 between bars, as the box shows them
// (characters that draw nothing show as spaces).
std::string text_layout_picture(const unsigned char* data, size_t size);

