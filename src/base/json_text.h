// Text as a JSON string: the one writer for every JSON the engine and its
// tools print (the runner's state, lint's findings, a save's dump).
#pragma once

#include <cstddef>
#include <string>

// `s` quoted as a JSON string. Names come from data files and file names,
// which are bytes: well-formed UTF-8 stays as it is, any other byte is taken
// as the Latin-1 character of that code, so the output is always valid JSON.
std::string json_string(const std::string& s);
// The length of the well-formed UTF-8 sequence at s[i], or 0.
size_t utf8_length(const std::string& s, size_t i);
