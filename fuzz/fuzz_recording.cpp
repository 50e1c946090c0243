// libFuzzer target: recordings of a play. The reader on arbitrary bytes must
// refuse with a message naming the byte, or take a file that is the very
// bytes the writer makes of what it read (one way to write every
// recording). Random bytes almost never carry the header's and the end's
// checksums, so each input is also read as the events after a fixed valid
// header, with the end's checksum put right.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/recording.h"

namespace {

[[noreturn]] void finding(const char* why) {
    std::fprintf(stderr, "fuzz_recording: %s\n", why);
    std::abort();
}

void one_input(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so any read past them is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    RecordingReader r(copy, size);
    RecordingHeader h;
    std::string err;
    std::vector<uint8_t> again;
    bool whole = false;
    if (r.read_header(h, err)) {
        encode_rec_header(again, h);
        RecEvent e;
        while (r.next(e, err)) {
            if (e.tag == RecEnd) {
                encode_rec_end(again, crc32_of(again.data(), again.size()), e.n, e.text);
                whole = true;
                break;
            }
            encode_rec_event(again, e);
        }
    }
    std::free(copy);
    if (!whole) {
        if (err.compare(0, 8, "at byte ") != 0) finding("a refusal that does not name the byte");
        if (r.finished()) finding("a refusal after the end was taken");
        return;
    }
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
        finding("a recording taken is not what the writer makes of it");
    RecordingHeader h2;
    RecordingSummary s;
    if (!check_recording(data, size, h2, s, err)) finding("check_recording refuses what the reader took");
}

// A header the events of a fuzz input follow: two timers installed ahead.
std::vector<uint8_t> valid_start() {
    RecordingHeader h;
    h.quest = "fuzz";
    h.has_settings = true;
    h.settings = std::string("\x01\x02\x00\x00\x00", 5);
    h.files = {{"Engine.prj", 82, 0x1234}, {"Maps/a.map", 10, 7}};
    h.files_crc = rec_files_crc(h.files);
    std::vector<uint8_t> out;
    encode_rec_header(out, h);
    RecEvent t;
    t.tag = RecTimer;
    t.n = 79545;
    t.m = 1;
    encode_rec_event(out, t);
    t.m = 0;
    encode_rec_event(out, t);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    one_input(data, size);
    static const std::vector<uint8_t> start = valid_start();
    std::vector<uint8_t> joined(start);
    joined.insert(joined.end(), data, data + size);
    // An input that ends in the end mark and four bytes gets the checksum
    // the writer would have put there.
    const size_t n = joined.size();
    if (n >= start.size() + 10 && std::memcmp(joined.data() + n - 10, "RECEND", 6) == 0) {
        const uint32_t crc = crc32_of(joined.data(), n - 4);
        for (int k = 0; k < 4; ++k) joined[n - 4 + k] = uint8_t(crc >> (8 * k));
    }
    one_input(joined.data(), joined.size());
    return 0;
}
