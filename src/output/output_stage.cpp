// The last step of a frame: the 320 x 240 view copied or scaled into the
// mode's picture (the present target), and the screenshot of that picture.
#include <allegro.h>

#include "output/output.h"

#include "base/png_support.h"
#include "base/sizes.h"
#include "base/state.h"
#include "platform/i_system.h"
#include "output/scalers.h"

namespace {

// The mode's picture: the view itself, doubled, or scaled.
void compose_picture(BITMAP* target) {
    switch (filter_mode) {
    case FilterNormal:
        blit(back_buffer, target, 0, 0, 0, 0, VIEW_W, VIEW_H);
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
        blit(filter_buffer, target, 0, 0, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
        return;
    }
}

}  // namespace

void present_frame() {
    BITMAP* target = i_present_target();
    if (!back_buffer || !target) return;
    compose_picture(target);
    i_show_frame();
}

void save_screenshot() {
    char path[PATH_BUFFER_SIZE] = "";
    if (!i_file_select("Save screenshot...", path, "BMP", PATH_BUFFER_SIZE)) return;
    // The mode's picture, as the game composed it (not the enlarged screen).
    BITMAP* target = i_present_target();
    // The name's extension picks PNG, BMP, PCX or TGA; any other name is
    // written as BMP. A failed write is silent.
    if (target) save_picture(path, target);
}
