// Floating texts: damage numbers, one-shot animations and level banners.
#pragma once

#include <cstdint>

struct BITMAP;

struct FloatingText {
    BITMAP* sheet;        // animation sheet of `frames` stacked pictures, or null
    int32_t x, y;         // world position
    uint8_t frames;       // life time in float ticks (>= 1)
    uint8_t tick;         // age, stops at frames
    char text[6];         // up to five characters, empty for none
    FloatingText* next;
    uint8_t colour;       // row of the red small font
    bool owns_sheet;      // the banner's bitmap is freed with its node
};

extern FloatingText* floating_texts;   // head: the oldest node

FloatingText* add_floating_text(BITMAP* sheet, int32_t x, int32_t y, uint8_t frames,
                                const char* text, uint8_t colour);
void pop_floating_text();
void clear_floating_texts();
BITMAP* make_level_banner(const char* text);
