// The weapon's pixel test done the plain way, as the oracle of the game's
// run-length form (sprite_overlap, entities/combat.h) and the measure it is
// benchmarked against: both sprites drawn into bitmaps and compared pixel by
// pixel.
#pragma once

struct RLE_SPRITE;

bool sprite_overlap_by_pictures(const RLE_SPRITE* a, int ax, int ay, const RLE_SPRITE* b,
                                int bx, int by, int x0, int x1, int y0, int y1);
