// Every word the game's own screens put before the player, in one table:
// the one place to translate them. Each fits inside a frame of dialog
// pieces across the 320 x 240 picture in the big font, 10 pixels a glyph
// (the shop's and the inventory's strip set them 8 apart).
#pragma once

#include <cstdint>

enum UiText : uint8_t {
    TextPaused, TextStatusHint, TextItemsHint,
    TextLevel, TextExperience, TextHitPoints, TextMagicPoints, TextAttack, TextDefence, TextGold,
    TextItemsTitle, TextNothingCarried, TextUnknownItem,
    TextPrice, TextGoldUnit, TextShopHint, TextInventoryHint, TextNothingForSale,
    TextNoMonster, TextNotEnoughGold, TextNothingToUse,
    TextGameOver, TextGameOverKeys, TextTime, TextEndKeys,
    UI_TEXT_COUNT
};

constexpr const char* UI_TEXTS[UI_TEXT_COUNT] = {
    "Paused  S: settings", "Right: items  Enter: resume", "Left: status  Enter: resume",
    "Level", "Experience", "Hit points", "Magic points", "Attack", "Defence", "Gold",
    "Items carried", "Nothing carried", "Item %ld",
    "Price", "Gp", "Z: buy  A: leave", "Right: next Z: use S: close", "Nothing for sale",
    "No monster in sight", "Not enough gold", "Nothing to use",
    "GAME OVER", "Z: continue    Esc: quit", "Time", "Z: the end",
};

constexpr int UI_TEXT_MAX_CHARS = 28;   // (320 - 2 * 16) / 10: a frame's inside
constexpr bool ui_texts_fit() {
    for (const char* t : UI_TEXTS) {
        int n = 0;
        while (t[n]) ++n;
        if (n > UI_TEXT_MAX_CHARS) return false;
    }
    return true;
}
static_assert(ui_texts_fit(), "every text fits inside a frame in the big font");

constexpr const char* ui_text(UiText t) { return t < UI_TEXT_COUNT ? UI_TEXTS[t] : ""; }

// The title screen, the settings, the setup dialog and the question before
// quitting, set in the library's 8-pixel font (wider lines fit there).
namespace player_text {

constexpr const char* QUIT_QUESTION = "Quit? Unsaved progress is lost";
constexpr const char* QUIT_ANSWERS = "Z or Enter: yes    Escape: no";

constexpr const char* TITLE_NEW_GAME = "New game";
constexpr const char* TITLE_CONTINUE = "Continue";
constexpr const char* TITLE_SETTINGS = "Settings";
constexpr const char* TITLE_QUIT = "Quit";
constexpr const char* TITLE_KEYS = "Up/Down: choose    Z or Enter: confirm";

// The display filters, by Engine.ini's byte (FilterMode).
constexpr const char* FILTER_NAMES[4] = {"Sharp pixels", "Double size", "Smooth (2xSaI)", "Smooth (Eagle)"};
constexpr const char* SETTINGS_TITLE = "Display";
constexpr const char* SETTINGS_WINDOWED = "In a window";
constexpr const char* SETTINGS_FULL_SCREEN = "Full screen";
constexpr const char* SETTINGS_DONE = "Done";
constexpr const char* SETTINGS_KEYS = "Left/Right: change    Escape: back";
constexpr const char* SETUP_WINDOWED = "In a window";
constexpr const char* SETUP_OK = "&Play";

}  // namespace player_text
