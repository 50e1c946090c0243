#include "quest/text_flow.h"

#include <sstream>

#include "entities/talk.h"
#include "quest/text_check.h"

namespace {

// Words end by this position, so a blank always parts two lines' words.
constexpr size_t FILL = TEXT_LINE_CHARS - 1;

struct Paragraph {
    int line = 0;                    // of the source, from 1
    std::vector<std::string> words;
};

std::vector<Paragraph> paragraphs_of(const std::string& source) {
    std::vector<Paragraph> out;
    std::istringstream in(source);
    std::string line;
    int line_no = 0;
    bool open = false;
    while (std::getline(in, line)) {
        ++line_no;
        std::istringstream ws(line);
        std::string w;
        bool any = false;
        while (ws >> w) {
            if (!open) {
                out.push_back({line_no, {}});
                open = true;
            }
            out.back().words.push_back(w);
            any = true;
        }
        if (!any) open = false;
    }
    return out;
}

std::string where(const Paragraph& p, size_t index) {
    return "paragraph " + std::to_string(index + 1) + " (line " + std::to_string(p.line) + ")";
}

// Greedy lines of at most FILL positions; an overlong word is cut into
// pieces that end in a hyphen.
std::vector<std::string> lines_of(const Paragraph& p, size_t index, std::vector<std::string>& warnings) {
    std::vector<std::string> lines;
    std::string cur;
    auto add = [&](const std::string& w) {
        if (cur.empty()) cur = w;
        else if (cur.size() + 1 + w.size() <= FILL) cur += " " + w;
        else {
            lines.push_back(cur);
            cur = w;
        }
    };
    for (const std::string& word : p.words) {
        if (word.size() <= FILL) {
            add(word);
            continue;
        }
        std::string rest = word, shown;
        while (rest.size() > FILL) {
            std::string piece = rest.substr(0, FILL - 1) + "-";
            add(piece);
            shown += piece + "|";
            rest.erase(0, FILL - 1);
        }
        add(rest);
        warnings.push_back(where(p, index) + ": '" + word + "' is longer than a line's " + std::to_string(FILL) +
                           " positions; cut as '" + shown + rest + "'");
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

}  // namespace

bool flow_text(const std::string& source, FlowedText& out, std::string& err) {
    out = FlowedText{};
    std::vector<Paragraph> paragraphs = paragraphs_of(source);
    if (paragraphs.empty()) {
        err = "no words: the box would show one empty page";
        return false;
    }
    std::vector<std::vector<std::string>> pages;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        std::vector<std::string> lines = lines_of(paragraphs[i], i, out.warnings);
        // A one-line page after a page that stops mid-sentence reads as the
        // end of that page's paragraph: a blank first line marks it as new.
        if (lines.size() == 1 && !pages.empty()) {
            const std::string& before = pages.back().back();
            if (!text_ends_sentence((unsigned char)before.back())) {
                lines.insert(lines.begin(), "");
                out.warnings.push_back(where(paragraphs[i], i) +
                                       ": one line after a page that ends mid-sentence; set on its page's second "
                                       "line so that it does not read as the end of the page before");
            }
        }
        // Full pages, except that a last line alone takes one from the page
        // before: 4 lines page as 2 + 2, 7 as 3 + 2 + 2.
        size_t n = lines.size(), at = 0;
        while (at < n) {
            size_t left = n - at;
            size_t take = left == 4 ? 2 : left < 3 ? left : 3;
            pages.emplace_back(lines.begin() + at, lines.begin() + at + take);
            at += take;
        }
    }
    for (size_t p = 0; p < pages.size(); ++p) {
        bool last_page = p + 1 == pages.size();
        for (size_t l = 0; l < (size_t)TEXT_PAGE_LINES; ++l) {
            const std::string text = l < pages[p].size() ? pages[p][l] : "";
            // The last line is not padded: the text ends short of a full
            // page, so the box shows no empty page after it.
            if (last_page && l + 1 == pages[p].size()) {
                out.text += text;
                break;
            }
            out.text += text + std::string(TEXT_LINE_CHARS - text.size(), ' ');
        }
    }
    out.pages = (int)pages.size();
    return true;
}
