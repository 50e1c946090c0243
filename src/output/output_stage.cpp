// The last step of a frame: the 320 x 240 view copied or scaled to the
// present target, and the screenshot of what that target shows.
#include <allegro.h>

#include "output/output.h"

#include "base/state.h"
#include "platform/i_system.h"
#include "base/png_support.h"
#include "output/scalers.h"

#include <cstring>

namespace {

constexpr int VIEW_W = 320;
constexpr int VIEW_H = 240;
constexpr int PATH_SIZE = 480;

// A real display converts every pixel it is handed into the window's own
// format (16-bit frames into a 24-bit window, for a start), and a standing
// game changes only a few rows from one frame to the next. So the real side
// hands over only the rows that differ from the frame it presented last;
// what the screen shows is the same. Anything else that draws on the screen
// (the screenshot's file selector) makes the next frame go whole again.
BITMAP* presented = nullptr;   // copy of the last frame handed over
bool presented_valid = false;

void present(BITMAP* frame, BITMAP* target, int w, int h) {
    if (i_mode() != PlatformReal) {
        blit(frame, target, 0, 0, 0, 0, w, h);
        return;
    }
    const int depth = bitmap_color_depth(frame);
    if (!presented || presented->w != w || presented->h != h ||
        bitmap_color_depth(presented) != depth) {
        if (presented) destroy_bitmap(presented);
        presented = create_bitmap_ex(depth, w, h);
        presented_valid = false;
    }
    if (!presented || !presented_valid) {
        blit(frame, target, 0, 0, 0, 0, w, h);
        if (presented) blit(frame, presented, 0, 0, 0, 0, w, h);
        presented_valid = presented != nullptr;
        return;
    }
    const size_t row_bytes = size_t(w) * size_t((depth + 7) / 8);
    for (int y = 0; y < h;) {
        if (std::memcmp(frame->line[y], presented->line[y], row_bytes) == 0) {
            ++y;
            continue;
        }
        const int first = y;
        while (y < h && std::memcmp(frame->line[y], presented->line[y], row_bytes) != 0) {
            std::memcpy(presented->line[y], frame->line[y], row_bytes);
            ++y;
        }
        blit(frame, target, 0, first, 0, first, w, y - first);
    }
}

}  // namespace

void present_frame() {
    BITMAP* target = i_present_target();
    if (!back_buffer || !target) return;
    switch (filter_mode) {
    case FilterNormal:
        present(back_buffer, target, VIEW_W, VIEW_H);
        return;
    case FilterDoubleSize:
        stretch_blit(back_buffer, target, 0, 0, VIEW_W, VIEW_H, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
        return;
    default:
        if (!filter_buffer) return;
        // A scaler that refuses the depth leaves filter_buffer as it was.
        if (filter_mode == Filter2xSai)
            super_2xsai(back_buffer, filter_buffer, 0, 0, 0, 0, VIEW_W, VIEW_H);
        else
            super_eagle(back_buffer, filter_buffer, 0, 0, 0, 0, VIEW_W, VIEW_H);
        present(filter_buffer, target, 2 * VIEW_W, 2 * VIEW_H);
        return;
    }
}

void save_screenshot() {
    char path[PATH_SIZE] = "";
    const int chosen = i_file_select("Save screenshot...", path, "BMP", PATH_SIZE);
    presented_valid = false;   // the selector drew over the frame
    if (!chosen) return;
    BITMAP* target = i_present_target();
    // The name's extension picks PNG, BMP, PCX or TGA; any other name is
    // written as BMP. A failed write is silent.
    if (target) save_picture(path, target);
}
