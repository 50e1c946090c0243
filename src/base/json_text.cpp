/*
 * Quotes byte strings for JSON: json_string walks the input once and asks utf8_length, at each
 * byte from 0x80 up, whether a whole sequence can be copied.
 */
#include "base/json_text.h"

#include <cstdio>

size_t utf8_length(const std::string& s, size_t i) {
    const unsigned char c = s[i];
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;   // the range of the second byte
    // C0 and C1 could only begin overlong forms, so they are refused; the narrowed ranges below
    // shut out longer overlong forms, surrogates and codes above 10FFFF.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char b = s[i + k];
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    }
    return n;
}

std::string json_string(const std::string& s) {
    std::string o = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = s[i];
        // Room for the six characters of an escape and its NUL.
        char b[8];
        if (c == '"' || c == '\\') { o += '\\'; o += (char)c; }
        else if (c < 0x20) { std::snprintf(b, sizeof b, "\\u%04x", c); o += b; }
        else if (c < 0x80) o += (char)c;
        else if (size_t n = utf8_length(s, i)) { o.append(s, i, n); i += n - 1; }
        else { std::snprintf(b, sizeof b, "\\u%04x", c); o += b; }
    }
    return o + "\"";
}
