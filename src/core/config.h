// Engine.ini: the display filter and the window setting.
#pragma once

#include <cstdint>

constexpr const char* SETTINGS_FILE_NAME = "Engine.ini";
constexpr int FILTER_NAME_SIZE = 15;
extern const char filter_names[4][FILTER_NAME_SIZE];

// Reads "Engine.ini" in the working directory. Returns false when it cannot
// be opened or is empty (as missing: the dialog asks); a short file leaves
// the unread settings at 0.
bool read_settings_file(const char* path = "Engine.ini");
// Parses settings bytes (the file's content); shared with the fuzzer.
void parse_settings(const unsigned char* data, int size);

const char* filter_list_getter(int index, int* list_size);
// Asks for the settings and, once answered, writes Engine.ini whole (never
// through a link of that name). A file that cannot be written is reported
// and the chosen settings serve this run.
void run_setup_dialog();
