// The weapon's pixel test, in two interchangeable forms. sprite_overlap
// (combat.h) uses the one named by sprite_overlap_method.
#pragma once

struct RLE_SPRITE;

enum OverlapMethod { OverlapRle, OverlapBitmaps };
extern OverlapMethod sprite_overlap_method;   // OverlapRle unless changed

// Reference form: both sprites drawn into temporary bitmaps and compared
// pixel by pixel.
bool sprite_overlap_bitmaps(const RLE_SPRITE* a, int ax, int ay, const RLE_SPRITE* b,
                            int bx, int by, int x0, int x1, int y0, int y1);
// Same answer read straight from the run-length data, without allocating.
bool sprite_overlap_rle(const RLE_SPRITE* a, int ax, int ay, const RLE_SPRITE* b,
                        int bx, int by, int x0, int x1, int y0, int y1);
