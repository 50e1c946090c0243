// The display settings in the game: the filter and window or full screen,
// applied at once and written to Engine.ini.
#pragma once

// Runs the settings menu over the current picture (back_buffer holds the
// frame it is drawn over) until the player leaves it: Up and Down choose a
// line, Left and Right (or Z) change it, Escape or Done leaves.
void run_settings_menu();
