// Engine.ini: the display filter and the window setting.
#pragma once

#include <cstdint>

#include "base/player_files.h"

// Reads "Engine.ini" in the working directory. Returns false when it cannot
// be opened or is empty (as missing: the dialog asks); a short file leaves
// the unread settings at 0.
bool read_settings_file(const char* path = SETTINGS_FILE_NAME);
// Parses settings bytes (the file's content); shared with the fuzzer.
void parse_settings(const unsigned char* data, int size);

// The filters as the player reads them, by Engine.ini's byte.
const char* filter_list_getter(int index, int* list_size);
// Asks for the settings and, once answered, writes Engine.ini whole (never
// through a link of that name). A file that cannot be written is reported
// and the chosen settings serve this run.
void run_setup_dialog();
// Writes filter_mode and windowed to Engine.ini whole, as the dialog does.
void write_settings();
// A ticked Windowed box is stored as 2 (the library's selected flag), as
// Engine.ini files have always held it.
constexpr int32_t WINDOWED_TICKED = 2;
