// Weapon swings, the magic attack, damage, death, experience and levels.
#pragma once

#include <cstdint>

struct Entity;
struct RLE_SPRITE;

// a + b, kept at 65535 rather than wrapping to a small number.
uint16_t add_saturated(uint16_t a, uint32_t b);
// A number floating up from the figure, as damage shows.
void show_number(const Entity& e, int value);

bool weapon_hit_test(int x0, int x1, int y0, int y1);
// Whether an opaque pixel of a (placed at ax, ay) inside the zone x0..x1,
// y0..y1 of a's cell meets an opaque pixel of b (placed at bx, by).
bool sprite_overlap(const RLE_SPRITE* a, int ax, int ay, const RLE_SPRITE* b,
                    int bx, int by, int x0, int x1, int y0, int y1);
// Opens the magic pointer over the monsters on screen, on the one nearest
// the hero; Left and Right then step through them left to right (top to
// bottom where they stand in one column), in that order however the table
// sorts itself. False, and the pointer stays closed, when none is in sight.
bool open_pointer_on_screen();
void target_pointer_keys();
void resolve_hits();
