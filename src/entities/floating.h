// Floating texts: damage numbers, one-shot animations and level banners.
#pragma once

#include <cstdint>

#include "base/records.h"

struct BITMAP;

FloatingText* add_floating_text(BITMAP* sheet, int32_t x, int32_t y, uint8_t frames,
                                const char* text, uint8_t colour);
void pop_floating_text();
void clear_floating_texts();
// A framed one-line banner over the view for a second: the level banner, and
// what the F keys say ("Game saved", "Cannot save the screenshot").
void show_banner(const char* text);
