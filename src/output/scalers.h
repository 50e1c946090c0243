// The two 2x pixel-art scalers.
#pragma once

#include <cstdint>

struct BITMAP;

void super_2xsai(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h);
void super_eagle(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h);
// Only the output rows of region rows [first, end) of what the whole scale
// of the w x h at src's top left into dst's top left gives, pixel for pixel;
// the rest of dst is left. False, nothing written, when that cannot be
// promised (then the whole scale is the caller's way).
bool super_2xsai_band(BITMAP* src, BITMAP* dst, int w, int h, int first, int end);
bool super_eagle_band(BITMAP* src, BITMAP* dst, int w, int h, int first, int end);
void super_2xsai_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w, unsigned h);
void super_eagle_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w, unsigned h);
