// libFuzzer target: saved games. decode_save on arbitrary bytes must refuse
// with a reason short enough for the banner, or take a file that is the
// very bytes encode_save writes for the record it read (one way to write
// every save), whose values are in their ranges; the map-size check must
// hold for every map size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/crc32.h"
#include "base/paths.h"
#include "core/save_file.h"

namespace {

[[noreturn]] void finding(const char* why) {
    std::fprintf(stderr, "fuzz_save: %s\n", why);
    std::abort();
}

void one_input(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so any read past them is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    SaveRecord r;
    std::memset(&r, 0xA5, sizeof r);
    SaveProblem why;
    const bool taken = decode_save(copy, size, r, why);
    std::free(copy);

    if (!taken) {
        if (why.reason.empty() || why.reason.size() > 15) finding("a refusal without a banner-sized reason");
        if (why.detail.empty()) finding("a refusal without a detail");
        return;
    }
    const uint16_t version = uint16_t(data[4] | data[5] << 8);
    if (size != (version == 1 ? SAVE_V1_FILE_BYTES : SAVE_FILE_BYTES)) finding("a file of the wrong size was taken");
    // A version 1 save is written back as version 2 of the same record.
    if (version == 1 && (r.play_passes != 0 || r.hurt_grace != 0)) finding("a version 1 save read a play time");
    const std::vector<uint8_t> again = encode_save(r);
    if (version != 1 && (again.size() != size || std::memcmp(again.data(), data, size) != 0))
        finding("a file taken is not what encode_save writes for its record");
    if (r.hurt_grace > 15) finding("a grace longer than a second was taken");
    if (!std::memchr(r.map, 0, sizeof r.map) || !name_is_safe(r.map)) finding("an unsafe map name was taken");
    if (r.dir > 3 || r.stats.weapon_gauge > 4 || r.stats.magic_gauge > 4 || r.stats.hp > r.stats.max_hp ||
        r.stats.mp > r.stats.max_mp || r.stats.level == 0)
        finding("a value out of its range was taken");

    // The hero's 12 x 4 box inside a map of the size the first bytes pick.
    const int w = data[6] % 256, h = data[7] % 256;
    SaveProblem outside;
    const bool inside = r.x + 12 <= w * 16 && r.y + 4 <= h * 16;
    if (save_fits_map(r, w, h, outside) != inside) finding("the map-size check disagrees with the box");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    one_input(data, size);
    // Random bytes almost never carry their own checksum: the same bytes
    // with it put right reach the checks behind it.
    if (size == SAVE_FILE_BYTES || size == SAVE_V1_FILE_BYTES) {
        std::vector<uint8_t> fixed(data, data + size);
        const uint32_t crc = crc32_of(fixed.data(), size - 4);
        for (int k = 0; k < 4; ++k) fixed[size - 4 + k] = uint8_t(crc >> (8 * k));
        one_input(fixed.data(), size);
    }
    return 0;
}
