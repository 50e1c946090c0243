// The common reflected CRC-32 (polynomial 0xEDB88320) of saved games and
// recordings, and the state checksum a recording keeps after every pass.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues `crc` (that of the bytes before, 0 for none) over `size` more bytes.
uint32_t crc32_update(uint32_t crc, const void* data, size_t size);
inline uint32_t crc32_of(const void* data, size_t size) { return crc32_update(0, data, size); }
