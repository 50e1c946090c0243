// The words a player reads outside the quest's own texts: the title screen,
// the settings, the question before quitting. One table, so a change of
// wording is made in one place.
#pragma once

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
