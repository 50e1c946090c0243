// Pictures shared by the tool's commands.
#pragma once

#include <allegro.h>

// The picture in `depth`, each pixel through makecol_depth: `pic` itself
// when it has that depth already, else a new bitmap (null when it cannot
// be made).
BITMAP* to_depth(BITMAP* pic, int depth);
