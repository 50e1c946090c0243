// Talking to characters and paging text files.
#pragma once

constexpr int TEXT_BOX_W = 320;
constexpr int TEXT_BOX_H = 80;
constexpr int TEXT_LINE_CHARS = 28;
constexpr int TEXT_PAGE_LINES = 3;
constexpr int MAX_LINE_X = 272;

bool try_talk();
bool show_text_file(const char* name);
