// Every word the game's own screens put before the player, in one table:
// the one place to translate them. Each fits the 320 x 240 picture in the
// big font (10 pixels a glyph, 28 inside a frame; 8 pixels, 35, in the
// shop's and the inventory's strip).
#pragma once

#include <cstdint>

enum UiText : uint8_t {
    TextPaused, TextStatusHint, TextItemsHint,
    TextLevel, TextExperience, TextHitPoints, TextMagicPoints, TextAttack, TextDefence, TextGold,
    TextItemsTitle, TextNothingCarried, TextUnknownItem,
    TextPrice, TextGoldUnit, TextShopHint, TextInventoryHint, TextNothingForSale,
    TextNoMonster, TextNotEnoughGold, TextNothingToUse,
    UI_TEXT_COUNT
};

constexpr const char* UI_TEXTS[UI_TEXT_COUNT] = {
    "Paused", "Right: items  Enter: resume", "Left: status  Enter: resume",
    "Level", "Experience", "Hit points", "Magic points", "Attack", "Defence", "Gold",
    "Items carried", "Nothing carried", "Item %ld",
    "Price", "Gp", "Z: buy  A: leave", "Right: next  Z: use  S: close", "Nothing for sale",
    "No monster in sight", "Not enough gold", "Nothing to use",
};

constexpr const char* ui_text(UiText t) { return t < UI_TEXT_COUNT ? UI_TEXTS[t] : ""; }
