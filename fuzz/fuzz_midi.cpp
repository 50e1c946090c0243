// libFuzzer target: the MIDI check, the safe copy and Allegro's loader on
// what the check lets through.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/midi_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The scan replay must itself stay inside any bytes it is given.
    midi_patch_scan_safe(data, size, nullptr);

    std::string err, why;
    const bool ok = midi_check(data, size, &err);
    std::vector<uint8_t> safe;
    const bool prepared = midi_prepare(data, size, &safe, &why);
    if (ok != prepared) __builtin_trap();  // a checked file always has a safe copy
    if (!ok) {
        if (err.empty() || why != err) __builtin_trap();
        return 0;
    }
    if (!midi_check(safe.data(), safe.size(), nullptr)) __builtin_trap();
    MIDI* m = midi_load_checked(data, size, &err);
    if (!m) __builtin_trap();  // Allegro's loader takes everything the check passes
    for (int i = 0; i < MIDI_TRACKS; ++i)
        if (m->track[i].data && !midi_patch_scan_safe(m->track[i].data, size_t(m->track[i].len), nullptr))
            __builtin_trap();
    destroy_midi(m);
    return 0;
}
