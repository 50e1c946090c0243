// Output modes, the scalers' colour masks and the screenshot command.
#pragma once

#include <cstdint>

extern uint32_t colour_mask;
extern uint32_t low_pixel_mask;
extern uint32_t q_colour_mask;
extern uint32_t q_low_pixel_mask;
extern int32_t pixels_per_mask;
extern int32_t scaler_depth;

int init_colour_masks(int depth);
// Presents the view of back_buffer to the present target by filter_mode.
void present_frame();
void save_screenshot();
