// The title screen and the display settings a player changes in the game.
#pragma once

// A quest shows a title screen when Quest.ini gives it a title or it has a
// title picture (Graphic/Title.bmp).
constexpr const char* TITLE_PICTURE = "Graphic/Title.bmp";
bool quest_has_title_screen();
// New game, Continue (only with a saved game), Settings, Quit, over the
// title picture or the quest's title. Up and Down choose, Z or Enter
// confirms; Escape, the close button or the runner's timeline's end quits.
// Returns false when the player quits.
bool run_title_screen();
