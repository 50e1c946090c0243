// The two 2x pixel-art scalers.
#pragma once

#include <cstdint>

struct BITMAP;

void super_2xsai(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h);
void super_eagle(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h);
void super_2xsai_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w, unsigned h);
// Works on a raw source pointer and pitch instead of a source BITMAP, which lets super_eagle hand
// it to scale_region as the row worker.
void super_eagle_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w, unsigned h);
