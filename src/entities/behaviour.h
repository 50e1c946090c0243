// Characters and monsters acting on their own.
#pragma once

#include <cstdint>

bool entity_blocked(uint8_t i, int dx, int dy);
void update_behaviour();
