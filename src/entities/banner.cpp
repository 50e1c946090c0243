// The level banner: its picture stands still over the view for a second, as
// a floating text that owns its sheet.
#include <allegro.h>

#include "entities/floating.h"

#include "base/state.h"
#include "render/text_box.h"

namespace {

constexpr uint8_t BANNER_FRAMES = 20;   // one second of float ticks

}  // namespace

void show_banner(const char* text) {
    BITMAP* b = make_level_banner(text);
    if (!b) return;
    // At the view's top-left corner once the sheet's (-10, -50) placement applies.
    FloatingText* node = add_floating_text(b, camera_x + 10, camera_y + 50, BANNER_FRAMES, "", 0);
    node->owns_sheet = true;
}
