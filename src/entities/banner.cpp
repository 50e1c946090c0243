// The level banner: a framed one-line strip repeated as the 20 pictures of
// a floating-text sheet, so it stands still while it lives.
#include <allegro.h>

#include "entities/floating.h"

#include "entities/dialog_frame.h"
#include "render/font.h"
#include "base/state.h"

namespace {

constexpr int STRIP_H = 32;
constexpr int BANNER_PICTURES = 20;
constexpr uint8_t BANNER_FRAMES = 20;   // one second of float ticks
constexpr uint8_t STRIP_ROWS[] = {0, 4};   // the frame's top and bottom edges

}  // namespace

BITMAP* make_level_banner(const char* text) {
    BITMAP* b = create_bitmap(DIALOG_FRAME_W, STRIP_H * BANNER_PICTURES);
    if (!b) return nullptr;
    clear_to_color(b, makecol(255, 0, 255));
    draw_dialog_frame(b, STRIP_ROWS, 2);
    draw_text(b, 16, 8, text);
    for (int p = 1; p < BANNER_PICTURES; ++p)
        blit(b, b, 0, 0, 0, STRIP_H * p, DIALOG_FRAME_W, STRIP_H);
    return b;
}

void show_banner(const char* text) {
    BITMAP* b = make_level_banner(text);
    if (!b) return;
    // At the view's top-left corner once the sheet's (-10, -50) placement applies.
    FloatingText* node = add_floating_text(b, camera_x + 10, camera_y + 50, BANNER_FRAMES, "", 0);
    node->owns_sheet = true;
}
