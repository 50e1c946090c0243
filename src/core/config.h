// Engine.ini: the display filter and the window setting.
#pragma once

#include <cstdint>

constexpr int FILTER_NAME_SIZE = 15;
extern const char filter_names[4][FILTER_NAME_SIZE];

// Reads "Engine.ini" in the working directory. Returns false when it cannot
// be opened; a short file leaves the unread settings at 0.
bool read_settings_file(const char* path = "Engine.ini");
// Parses settings bytes (the file's content); shared with the fuzzer.
void parse_settings(const unsigned char* data, int size);

const char* filter_list_getter(int index, int* list_size);
void run_setup_dialog();
