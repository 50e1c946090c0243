// Compiled against the world library alone: the main loop's header lies
// above the world, so this include must not be found.
#include "core/main_loop.h"
