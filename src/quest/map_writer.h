// Writing map files: the game maker's tools (Tiled import) and the tests.
// The game only reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "world/map_file.h"

// Serialises in the exact layout: a file the strict reader takes comes
// back byte for byte. Names longer than 79 bytes are cut.
std::vector<uint8_t> write_map_file(const MapFile& map);
