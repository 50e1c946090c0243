// Paragraphs of plain text laid out into the text box's lines and pages, so
// that the box shows them as written: each paragraph starts a page, no word
// runs across a line's end, no page holds only a paragraph's last line, and
// no page is blank. check_text_layout finds nothing to warn about in the
// result.
#pragma once

#include <string>
#include <vector>

struct FlowedText {
    std::string text;                    // the text file's bytes, no line break in them
    int pages = 0;
    std::vector<std::string> warnings;   // "paragraph 2 (line 5): ..."
};

// `source`: paragraphs with a blank line between them; line breaks inside
// a paragraph are blanks. A line holds words up to position 27 (the 28th
// stays blank, so the last word of a line and the first of the next never
// touch); a word longer than that is cut with a hyphen, with a warning.
// False with `err` when the source has no words.
bool flow_text(const std::string& source, FlowedText& out, std::string& err);
