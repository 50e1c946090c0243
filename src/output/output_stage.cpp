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

// A standing game changes a few rows of the view from one pass to the next
// (a character steps, the pond ripples), and scaling the whole view is the
// costliest step of a filter mode's frame. A scaled block depends only on
// its source pixel's rows y-1 .. y+2, so the output stage keeps the view it
// scaled last and that view's scaled picture, and rescales only the rows
// whose neighbourhood changed since; those rows are then copied on into
// filter_buffer and the target. The copies are its own, so whoever replaces
// or draws into back_buffer or filter_buffer cannot make it show a stale
// picture; anything else that would make the kept rows differ from a whole
// scale (the other scaler, new masks or depths) scales the whole view
// again. They live as long as the program (two bitmaps, reused by every run).
struct ScaledView {
    BITMAP* view = nullptr;      // the view (VIEW_W x VIEW_H) as scaled last
    BITMAP* picture = nullptr;   // the whole scale of it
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

bool same_masks(const ScaleMasks& a, const ScaleMasks& b) {
    return a.cm == b.cm && a.low == b.low && a.qcm == b.qcm && a.qlow == b.qlow;
}

// True when scaled.picture is the whole scale of scaled.view by this
// scaler, as it would be made now.
bool scaled_holds(bool eagle) {
    return scaled.view && scaled.picture && scaled.eagle == eagle && scaled.depth == scaler_depth &&
           same_masks(scaled.masks, current_scale_masks()) &&
           bitmap_color_depth(scaled.view) == bitmap_color_depth(back_buffer) &&
           bitmap_color_depth(scaled.picture) == bitmap_color_depth(filter_buffer);
}

// After a whole scale into filter_buffer: the view and the picture.
void keep_scaled(bool eagle) {
    const int depth = bitmap_color_depth(back_buffer), out_depth = bitmap_color_depth(filter_buffer);
    if (!scaled.view || bitmap_color_depth(scaled.view) != depth || !scaled.picture ||
        bitmap_color_depth(scaled.picture) != out_depth) {
        forget_scaled();
        scaled.view = create_bitmap_ex(depth, VIEW_W, VIEW_H);
        scaled.picture = create_bitmap_ex(out_depth, 2 * VIEW_W, 2 * VIEW_H);
        if (!scaled.view || !scaled.picture) {
            forget_scaled();
            return;
        }
    }
    blit(back_buffer, scaled.view, 0, 0, 0, 0, VIEW_W, VIEW_H);
    blit(filter_buffer, scaled.picture, 0, 0, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
    scaled.eagle = eagle;
    scaled.depth = scaler_depth;
    scaled.masks = current_scale_masks();
}

// Rows [first, end) of the view whose scaled blocks are to be made again.
struct Band {
    int first, end;
};
constexpr int MAX_BANDS = VIEW_H / 4;

// The bands whose neighbourhood differs between the view and the kept copy
// (a changed row c feeds the blocks of rows c-2 .. c+1); bands a few rows
// apart go as one. Returns how many.
int changed_bands(Band* bands) {
    const size_t row_bytes = size_t(VIEW_W) * size_t((bitmap_color_depth(back_buffer) + 7) / 8);
    int n = 0;
    for (int y = 0; y < VIEW_H; ++y) {
        if (std::memcmp(back_buffer->line[y], scaled.view->line[y], row_bytes) == 0) continue;
        const int first = y - 2 < 0 ? 0 : y - 2, end = y + 2 > VIEW_H ? VIEW_H : y + 2;
        if (n > 0 && (first <= bands[n - 1].end + 4 || n == MAX_BANDS))
            bands[n - 1].end = end;
        else
            bands[n++] = Band{first, end};
    }
    return n;
}

// The target the last frame went to, and whether that frame was the kept
// scaled picture (then the target holds scaled.picture).
BITMAP* last_target = nullptr;
bool last_was_scaled = false;

// The scaler modes' picture. False when the target already holds it.
bool compose_scaled(BITMAP* target, bool target_current) {
    const bool eagle = filter_mode != Filter2xSai;
    bool (*band)(BITMAP*, BITMAP*, int, int, int, int) = eagle ? super_eagle_band : super_2xsai_band;
    // An empty band runs every test of a band and draws nothing: whether
    // bands can stand for the whole scale (depths, clipping, sizes).
    auto bands_work = [&](BITMAP* into) { return band(back_buffer, into, VIEW_W, VIEW_H, 0, 0); };
    if (!scaled_holds(eagle) || !bands_work(scaled.picture)) {
        // A scaler that refuses the depth leaves filter_buffer as it was,
        // and it is shown as it is; a clipped scale is not a whole one.
        const bool runs = bands_work(filter_buffer);
        if (eagle)
            super_eagle(back_buffer, filter_buffer, 0, 0, 0, 0, VIEW_W, VIEW_H);
        else
            super_2xsai(back_buffer, filter_buffer, 0, 0, 0, 0, VIEW_W, VIEW_H);
        if (runs)
            keep_scaled(eagle);
        else
            forget_scaled();
        last_was_scaled = scaled.view != nullptr;
        blit(filter_buffer, target, 0, 0, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
        return true;
    }
    Band bands[MAX_BANDS];
    const int n = changed_bands(bands);
    const size_t row_bytes = size_t(VIEW_W) * size_t((bitmap_color_depth(back_buffer) + 7) / 8);
    for (int i = 0; i < n; ++i) {
        const int first = bands[i].first, end = bands[i].end;
        band(back_buffer, scaled.picture, VIEW_W, VIEW_H, first, end);
        for (int y = first; y < end; ++y) std::memcpy(scaled.view->line[y], back_buffer->line[y], row_bytes);
        blit(scaled.picture, filter_buffer, 0, 2 * first, 0, 2 * first, 2 * VIEW_W, 2 * (end - first));
        if (target_current)
            blit(scaled.picture, target, 0, 2 * first, 0, 2 * first, 2 * VIEW_W, 2 * (end - first));
    }
    last_was_scaled = true;
    if (!target_current) {
        blit(scaled.picture, target, 0, 0, 0, 0, 2 * VIEW_W, 2 * VIEW_H);
        return true;
    }
    return n > 0;
}

// The mode's picture: the view itself, doubled, or scaled. False when the
// target already holds it and the screen shows it: nothing to hand over.
bool compose_picture(BITMAP* target) {
    const bool target_current = last_was_scaled && last_target == target && i_present_target_kept();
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
        return compose_scaled(target, target_current);
    }
}

// Only draw_frame writes into back_buffer, and it presents at once: a frame
// composed late from it is the frame presented last.
bool on_demand = false;
bool frame_pending = false;

}  // namespace

void picture_size(uint8_t filter, int& w, int& h) {
    w = filter == FilterNormal ? VIEW_W : 2 * VIEW_W;
    h = filter == FilterNormal ? VIEW_H : 2 * VIEW_H;
}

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
