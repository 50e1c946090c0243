// Pictures and music reach Allegro only after our own checks: a picture is
// decoded by our BMP reader whatever its name (so no name ever reaches
// load_bitmap's choice of reader by extension), and a MIDI file is checked
// completely and handed to Allegro's loader from memory.
#include <allegro.h>

#include "base/picture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bmp_reader.h"
#include "base/file_read.h"
#include "base/midi_check.h"
#include "base/paths.h"

namespace {

bool fail(std::string* err, const std::string& msg) {
    if (err) *err = msg;
    return false;
}

enum PictureKind { PictureBmp, PicturePng, PictureUnknown };

PictureKind picture_kind(const std::vector<uint8_t>& d) {
    static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() >= 8 && std::memcmp(d.data(), png_signature, 8) == 0) return PicturePng;
    if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return PictureBmp;
    return PictureUnknown;
}

// The game's depth: the real screen may have the desktop's own.
int current_depth() { return get_color_depth(); }

}  // namespace

BITMAP* load_picture(const char* path, std::string* err) {
    std::vector<uint8_t> data;
    if (!read_whole_file(path, BMP_MAX_FILE_BYTES, data, err)) return nullptr;
    switch (picture_kind(data)) {
    case PicturePng:
        fail(err, "PNG pictures are not supported: save it as a BMP");
        return nullptr;
    case PictureBmp:
    case PictureUnknown:  // the BMP reader names what is wrong
        break;
    }
    return bmp_decode(data.data(), data.size(), current_depth(), err);
}

MIDI* load_music(const char* path, std::string* err) {
    std::vector<uint8_t> data;
    if (!read_whole_file(path, MIDI_MAX_FILE_BYTES, data, err)) return nullptr;
    return midi_load_checked(data.data(), data.size(), err);
}
