// The scalers' colour masks: per-channel halving and quartering of packed
// pixels without unpacking them.
#include <allegro.h>

#include "output/output.h"

// 16-bit 5-6-5 until the first successful init_colour_masks.
uint32_t colour_mask = 0xF7DEF7DE;      // channel bits but each lowest
uint32_t low_pixel_mask = 0x08210821;   // the lowest bit of each channel
uint32_t q_colour_mask = 0xE79CE79C;    // channel bits but the two lowest
uint32_t q_low_pixel_mask = 0x18631863; // the two lowest bits of each channel
int32_t pixels_per_mask = 2;            // pixels packed in one 32-bit mask
int32_t scaler_depth = 0;               // 0: the scalers draw nothing

int init_colour_masks(int depth) {
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return -1;

    // The smallest step of each channel, found through the current depth's
    // makecol so that any channel order comes out right.
    uint32_t red_low = 0, green_low = 0, blue_low = 0;
    for (int i = 0; i < 255; ++i) {
        if (!red_low) red_low = static_cast<uint32_t>(makecol(i, 0, 0));
        if (!green_low) green_low = static_cast<uint32_t>(makecol(0, i, 0));
        if (!blue_low) blue_low = static_cast<uint32_t>(makecol(0, 0, i));
    }
    const uint32_t red_max = static_cast<uint32_t>(makecol_depth(depth, 255, 0, 0));
    const uint32_t green_max = static_cast<uint32_t>(makecol_depth(depth, 0, 255, 0));
    const uint32_t blue_max = static_cast<uint32_t>(makecol_depth(depth, 0, 0, 255));

    uint32_t cm = (red_max - red_low) | (green_max - green_low) | (blue_max - blue_low);
    uint32_t low = red_low | green_low | blue_low;
    uint32_t qcm = (red_max - 3 * red_low) | (green_max - 3 * green_low) |
                   (blue_max - 3 * blue_low);
    uint32_t qlow = (3 * red_low) | (3 * green_low) | (3 * blue_low);

    pixels_per_mask = depth <= 16 ? 2 : 1;
    if (pixels_per_mask == 2) {
        // Two 2-byte pixels share one 32-bit word.
        cm |= cm << 16;
        low |= low << 16;
        qcm |= qcm << 16;
        qlow |= qlow << 16;
    }
    colour_mask = cm;
    low_pixel_mask = low;
    q_colour_mask = qcm;
    q_low_pixel_mask = qlow;
    scaler_depth = depth;
    return 0;
}
