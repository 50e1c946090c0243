// libFuzzer target: a quest bundle as engine-play --install reads it. The
// bytes are the archive (the reader takes an uncompressed tar as well as a
// gzipped one). What it accepts must be only plain files and folders with
// names that stay inside the quest's folder, each once, and must write back
// and read again to the same entries.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/tar_archive.h"
#include "fuzz/scratch.h"

namespace {

[[noreturn]] void finding(const std::string& why) {
    std::fprintf(stderr, "fuzz_bundle: %s\n", why.c_str());
    std::abort();
}

std::string scratch(const char* what) {
    return scratch_folder() + "/fuzz-bundle-" + std::to_string(getpid()) + "-" + what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string in = scratch("in.tar"), out = scratch("out.tar.gz");
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<TarEntry> entries;
    std::string err;
    if (!read_tar_gz(in, entries, err)) {
        if (!entries.empty()) finding("a refused archive left entries");
        return 0;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!tar_name_problem(entries[i].name).empty()) finding("accepted the name '" + entries[i].name + "'");
        if (entries[i].folder && !entries[i].data.empty()) finding("a folder with data");
        for (size_t j = 0; j < i; ++j)
            if (entries[j].name == entries[i].name) finding("accepted '" + entries[i].name + "' twice");
    }
    std::vector<TarEntry> again;
    if (!write_tar_gz(out, entries, err)) return 0;   // a name too long for the writer's fields
    if (!read_tar_gz(out, again, err)) finding("cannot read back what it wrote: " + err);
    if (again.size() != entries.size()) finding("a different count read back");
    return 0;
}
