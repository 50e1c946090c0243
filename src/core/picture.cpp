// Provisional: the plain Allegro loaders until the checked readers land.
#include <allegro.h>

#include "core/picture.h"

BITMAP* load_picture(const char* path, std::string* err) {
    BITMAP* b = load_bmp(path, nullptr);
    if (!b && err) *err = "cannot read picture";
    return b;
}

MIDI* load_music(const char* path, std::string* err) {
    MIDI* m = load_midi(path);
    if (!m && err) *err = "cannot read music";
    return m;
}
