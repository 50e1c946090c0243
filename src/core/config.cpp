#include "core/config.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/player_files.h"
#include "base/bytes.h"
#include "base/file_write.h"
#include "base/paths.h"
#include "base/state.h"
#include "platform/i_system.h"
#include "base/ui_text.h"


void parse_settings(const unsigned char* data, int size) {
    if (size >= 1) filter_mode = data[0];
    if (size >= 5)
        windowed = le32_signed(data + 1);
}

bool read_settings_file(const char* path) {
    FILE* f = open_data_file(path, "rb");
    if (!f) return false;
    unsigned char bytes[5];
    int n = (int)std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    // Only a dialog stopped before it was answered leaves an empty file
    // (earlier versions created it first): ask again.
    if (n == 0) return false;
    parse_settings(bytes, n);
    return true;
}

const char* filter_list_getter(int index, int* list_size) {
    if (index < 0) {
        if (list_size) *list_size = 4;
        return nullptr;
    }
    if (index >= 4) return nullptr;
    return player_text::FILTER_NAMES[index];
}

namespace {

// The dialog's list wants a non-const callback.
char* list_getter_for_dialog(int index, int* list_size) {
    return const_cast<char*>(filter_list_getter(index, list_size));
}

}  // namespace

void run_setup_dialog() {
    DialogItem dialog[] = {
        // On the dialog's 320 x 240 canvas, which the real side enlarges.
        // kind           x    y    w    h  exits  d1 selected text                         list
        {DialogShadowBox,  40,  40, 240, 160, false, 0, false, nullptr,                     nullptr},
        {DialogButton,    200, 168,  64,  20, true,  0, false, player_text::SETUP_OK,       nullptr},
        {DialogList,       56,  56, 208,  44, false, 0, false, nullptr,                     list_getter_for_dialog},
        {DialogCheck,      56, 120, 120,  12, false, 1, false, player_text::SETUP_WINDOWED, nullptr},
    };
    // Nothing is written until the dialog is answered: a game stopped while
    // it is open leaves no file, and the next start asks again.
    if (!i_open_safe_display()) i_start_failed("the setup dialog's video mode");
    i_run_dialog(dialog, 4, 2);
    filter_mode = (uint8_t)dialog[2].d1;
    windowed = dialog[3].selected ? WINDOWED_TICKED : 0;
    write_settings();
}

void write_settings() {
    const std::vector<uint8_t> bytes = {
        filter_mode, uint8_t(windowed & 0xFF), uint8_t((windowed >> 8) & 0xFF),
        uint8_t((windowed >> 16) & 0xFF), uint8_t((windowed >> 24) & 0xFF),
    };
    WriteFailure failed;
    if (!write_file_replacing(settings_file_path(), bytes, failed))
        std::fprintf(stderr, "engine: cannot write %s: %s: %s; using the chosen settings for this run\n",
                     settings_file_path().c_str(), failed.what.c_str(), std::strerror(failed.err));
}
