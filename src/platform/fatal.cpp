#include "platform/fatal.h"

#include <cstdio>
#include <string>

#include "platform/i_system.h"

namespace {

// What fits on one line of the alert box in a 320 x 240 window.
constexpr size_t ALERT_LINE_CHARS = 36;

// Splits text at a space into a first line that fits and the rest.
void wrap_once(const std::string& text, std::string& first, std::string& rest) {
    if (text.size() <= ALERT_LINE_CHARS) {
        first = text;
        rest.clear();
        return;
    }
    size_t cut = text.rfind(' ', ALERT_LINE_CHARS);
    if (cut == std::string::npos || cut == 0) cut = ALERT_LINE_CHARS;
    first = text.substr(0, cut);
    rest = text.substr(cut + (text[cut] == ' ' ? 1 : 0));
}

}  // namespace

void fatal_alert(const char* l1, const char* l2, const char* l3, const char* button) {
    i_alert(l1, l2, l3, button);
    i_exit(1);
}

void fatal_data_error(const char* file, const char* what) {
    // The terminal gets the whole message; the box gets it in lines that fit
    // the smallest window.
    std::fprintf(stderr, "engine: Cannot use file: %s %s\n", file, what);
    std::string message = what;
    if (message.size() <= ALERT_LINE_CHARS) {
        i_alert_box("Cannot use file:", file, what, "Ok");
    } else {
        std::string first, rest, second, dropped;
        wrap_once(message, first, rest);
        wrap_once(rest, second, dropped);
        if (!dropped.empty()) second = second.substr(0, ALERT_LINE_CHARS - 3) + "...";
        i_alert_box(file, first.c_str(), second.c_str(), "Ok");
    }
    i_exit(1);
}
