/*
 * Computes the reflected CRC-32 a byte at a time, through a 256-entry table filled during static
 * initialisation.
 */
#include "base/crc32.h"

namespace {

struct CrcTable {
    uint32_t t[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
    }
};
const CrcTable crc_table;

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Undoes the inversion of the previous call's result, so chunks chain into one checksum.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = crc_table.t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
