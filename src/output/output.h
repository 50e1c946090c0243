// Output modes, the scalers' colour masks and the screenshot command.
#pragma once

#include <cstdint>
#include <string>

struct BITMAP;

extern uint32_t colour_mask;
extern uint32_t low_pixel_mask;
extern uint32_t q_colour_mask;
extern uint32_t q_low_pixel_mask;
extern int32_t pixels_per_mask;
extern int32_t scaler_depth;

int init_colour_masks(int depth);
// The size of the picture a filter mode presents: the view, or the view
// doubled.
void picture_size(uint8_t filter, int& w, int& h);
// Presents the view of back_buffer to the present target by filter_mode.
void present_frame();
// On demand (the runner: no screen, and most frames never looked at), a
// presented frame is composed only when presented_picture() is read.
void set_present_on_demand(bool on);
// The present target, holding the frame presented last.
BITMAP* presented_picture();
// F1: the file selector and the picture written there. False when a name
// was chosen but the file could not be written; `why` is the name and why.
bool save_screenshot(std::string& why);
