// Compiled against the world library alone: the ground below it is in reach.
#include "base/paths.h"
#include "world/map.h"

int layering_probe_downward() { return PATH_BUFFER_SIZE; }
