/*
 * Escapes text for desktop entry values; desktop_exec_argument quotes for Exec first, then passes
 * the result through desktop_string.
 */
#include "base/desktop_entry.h"

std::string desktop_string(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if ((unsigned char)c >= 32 && c != 127) out += c;
        }
    }
    if (!out.empty() && out[0] == ' ') out = "\\s" + out.substr(1);
    return out;
}

std::string desktop_exec_argument(const std::string& arg) {
    std::string q = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        if (c == '%') q += '%';
        q += c;
    }
    // The string escape comes last and doubles the backslashes just added: a $ is \$ after quoting
    // and \\$ in the result.
    return desktop_string(q + "\"");
}
