// Values of a desktop entry (the menu file engine-play writes for a quest),
// escaped as that format requires, so a quest's title is only ever a name.
#pragma once

#include <string>

// A string value: '\' doubled, line breaks and tabs as \n \t \r, a leading
// blank as \s, other control characters dropped.
std::string desktop_string(const std::string& s);
// One argument of Exec: double-quoted with '"', '`', '$' and '\' escaped
// inside, '%' doubled, then escaped as a string value.
std::string desktop_exec_argument(const std::string& arg);
