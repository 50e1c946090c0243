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
// Every page as three lines of 28 between bars, as the box shows them
// (characters that draw nothing show as spaces).
std::string text_layout_picture(const unsigned char* data, size_t size);

// Plain paragraphs laid out for the box: words into lines of 28 padded with
// spaces (each line's words end by position 27), a blank line starting a
// new page, no final line break. False with `err` for a word longer than a
// line or a last page exactly full (it would show an empty page after it).
bool layout_text(const std::string& src, std::string& out, std::string& err);
