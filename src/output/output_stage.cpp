// The last step of a frame: the 320 x 240 view copied or scaled into the
// mode's picture (the present target), and the screenshot of that picture.
#include <allegro.h>

#include "output/output.h"

#include "base/png_support.h"
#include "base/sizes.h"
#include "base/state.h"
#include "platform/display_layout.h"
#include "platform/i_system.h"
#include "output/scalers.h"
#include "output/scale_common.h"

#include <cstring>

namespace {

// A standing game composes the same view pass after pass, and scaling it
// is the costliest step of a filter mode's frame; the same view through the
// same scaler gives the same pixels. So the output stage keeps the last
// view it scaled and that view's picture, and hands the picture over again
// while the view is unchanged. The copies are its own: whoever replaces or
// draws into back_buffer or filter_buffer cannot make it show a stale one.
// They live as long as the program (two bitmaps, reused by every run).
struct ScaledView {
    BITMAP* view = nullptr;      // the whole back buffer as scaled last
    BITMAP* picture = nullptr;   // what the scaler made of it
    bool eagle = false;          // which scaler
    int depth = 0;               // scaler_depth then
    ScaleMasks masks{};          // the colour masks then
};
ScaledView scaled;

void forget_scaled() {
    if (scaled.view) destroy_bitmap(scaled.view);
    if (scaled.picture) destroy_bitmap(scaled.picture);
    scaled = ScaledView{};
}

bool same_pixels(BITMAP* a, BITMAP* b) {
    if (a->w != b->w || a->h != b->h || bitmap_color_depth(a) != bitmap_color_depth(b)) return false;
    const size_t row = size_t(a->w) * size_t((bitmap_color_depth(a) + 7) / 8);
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], row) != 0) return false;
    return true;
}

// True when the scaler would give what it gave last time; the picture is
// then in scaled.picture.
bool scaled_already(bool eagle) {
    const ScaleMasks m = current_scale_masks();
    return scaled.view && scaled.picture && scaled.eagle == eagle && scaled.depth == scaler_depth &&
           scaled.masks.cm == m.cm && scaled.masks.low == m.low && scaled.masks.qcm == m.qcm &&
           scaled.masks.qlow == m.qlow &&
           bitmap_color_depth(scaled.picture) == bitmap_color_depth(filter_buffer) &&
           same_pixels(back_buffer, scaled.view);
}

void remember_scaled(bool eagle) {
    const int depth = bitmap_color_depth(back_buffer);
    if (!scaled.view || bitmap_color_depth(scaled.view) != depth ||
        scaled.view->w != back_buffer->w || scaled.view->h != back_buffer->h ||
        !scaled.picture || bitmap_color_depth(scaled.picture) != bitmap_color_depth(filter_buffer)) {
        forget_scaled();
        scaled.view = create_bitmap_ex(depth, back_buffer->w, back_buffer->h);
        scaled.picture = create_bitmap_ex(bitmap_color_depth(filter_buffer), 2 * VIEW_W, 2 * VIEW_H);
        if (!scaled.view || !scaled.picture) {
            forget_scaled();
            return;
        }
    }
    blit(back_buffer, scaled.view, 0, 0, 0, 0, back_buffer->w, back_buffer->h);
    blit(filter_buffer, scaled.picture, 0, 0, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
    scaled.eagle = eagle;
    scaled.depth = scaler_depth;
    scaled.masks = current_scale_masks();
}

// The target the last frame went to, and whether that frame was the kept
// scaler picture (then the target holds scaled.picture).
BITMAP* last_target = nullptr;
bool last_was_scaled = false;

// The mode's picture: the view itself, doubled, or scaled. False when the
// target already holds it and the screen shows it: nothing to hand over.
bool compose_picture(BITMAP* target) {
    const bool was_scaled = last_was_scaled && last_target == target;
    last_target = target;
    last_was_scaled = false;
    switch (filter_mode) {
    case FilterNormal:
        blit(back_buffer, target, 0, 0, 0, 0, VIEW_W, VIEW_H);
        return true;
    case FilterDoubleSize:
        enlarge_rows(back_buffer, target, 2, 0, VIEW_H, VIEW_W);
        return true;
    default:
        if (!filter_buffer) return true;
        const bool eagle = filter_mode != Filter2xSai;
        if (scaled_already(eagle)) {
            last_was_scaled = true;
            if (was_scaled && i_present_target_kept()) return false;
            blit(scaled.picture, target, 0, 0, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
            return true;
        }
        // A scaler that refuses the depth leaves filter_buffer as it was.
        if (eagle)
            super_eagle(back_buffer, filter_buffer, 0, 0, 0, 0, VIEW_W, VIEW_H);
        else
            super_2xsai(back_buffer, filter_buffer, 0, 0, 0, 0, VIEW_W, VIEW_H);
        remember_scaled(eagle);
        last_was_scaled = scaled.view != nullptr;
        blit(filter_buffer, target, 0, 0, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
        return true;
    }
}

// Only draw_frame writes into back_buffer, and it presents at once: a frame
// composed late from it is the frame presented last.
bool on_demand = false;
bool frame_pending = false;

}  // namespace

void present_frame() {
    BITMAP* target = i_present_target();
    if (!back_buffer || !target) return;
    if (on_demand) {
        frame_pending = true;
        return;
    }
    // A doubled view is enlarged straight from the view's pixels.
    if (compose_picture(target)) i_show_frame(filter_mode == FilterDoubleSize ? 2 : 1);
}

void set_present_on_demand(bool on) {
    presented_picture();
    on_demand = on;
}

BITMAP* presented_picture() {
    BITMAP* target = i_present_target();
    if (frame_pending && back_buffer && target) compose_picture(target);
    frame_pending = false;
    return target;
}

bool save_screenshot(std::string& why) {
    // The mode's picture, as the game composed it (not the enlarged screen).
    // Any name but *.png, *.pcx and *.tga is written as BMP.
    std::string path, reason;
    if (i_save_screenshot("Save screenshot...", "BMP", presented_picture(), path, reason) != ShotFailed) return true;
    why = path + ": " + reason;
    return false;
}
