// The last step of a frame: the 320 x 240 view copied or scaled to the
// present target, and the screenshot of what that target shows.
#include <allegro.h>

#include "output/output.h"

#include "core/config.h"
#include "core/i_system.h"
#include "core/png_support.h"
#include "core/startup.h"
#include "output/scalers.h"

namespace {

constexpr int VIEW_W = 320;
constexpr int VIEW_H = 240;
constexpr int PATH_SIZE = 480;

}  // namespace

void present_frame() {
    BITMAP* target = i_present_target();
    if (!back_buffer || !target) return;
    switch (filter_mode) {
    case 0:
        blit(back_buffer, target, 0, 0, 0, 0, VIEW_W, VIEW_H);
        return;
    case 1:
        stretch_blit(back_buffer, target, 0, 0, VIEW_W, VIEW_H, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
        return;
    default:
        if (!filter_buffer) return;
        // A scaler that refuses the depth leaves filter_buffer as it was.
        if (filter_mode == 2)
            super_2xsai(back_buffer, filter_buffer, 0, 0, 0, 0, VIEW_W, VIEW_H);
        else
            super_eagle(back_buffer, filter_buffer, 0, 0, 0, 0, VIEW_W, VIEW_H);
        blit(filter_buffer, target, 0, 0, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
        return;
    }
}

void save_screenshot() {
    char path[PATH_SIZE] = "";
    if (!i_file_select("Save screenshot...", path, "BMP", PATH_SIZE)) return;
    BITMAP* target = i_present_target();
    // The name's extension picks PNG, BMP, PCX or TGA; any other name is
    // written as BMP. A failed write is silent.
    if (target) save_picture(path, target);
}
