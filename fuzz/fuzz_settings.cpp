// libFuzzer target: the two start files and file names from data. The bytes
// are read as Engine.ini (parse_settings, and the file reader on them), as
// Engine.prj (the 80-byte name field), and as a name joined to the data
// folders: a name join_data_path takes must stay inside its folder.
#include <allegro.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/state.h"
#include "core/config.h"
#include "platform/i_system.h"
#include "base/paths.h"
#include "fuzz/scratch.h"

namespace {

constexpr size_t START_FILE_BYTES = 2 + NAME_FIELD_SIZE;
std::string ini_path;   // a scratch settings file

[[noreturn]] void finding(const std::string& why) {
    std::fprintf(stderr, "fuzz_settings: %s\n", why.c_str());
    std::abort();
}

void expect_settings(const uint8_t* data, size_t size, const char* reader) {
    // Both start at 0; a short file leaves what it lacks at 0.
    const uint8_t mode = size >= 1 ? data[0] : 0;
    const int32_t win = size >= 5 ? le32_signed(data + 1) : 0;
    if (filter_mode != mode || windowed != win) finding(std::string(reader) + " read the settings wrong");
}

// What a name that join_data_path takes may not be: empty, absolute, a ".."
// part or a backslash. A ':' is an ordinary character of a Linux file name.
bool leaves_folder(const std::string& name) {
    if (name.empty() || name[0] == '/') return true;
    if (name.find('\\') != std::string::npos) return true;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

void check_join(const char* dir, const char* name) {
    char out[PATH_BUFFER_SIZE + 16];
    std::memset(out, 'X', sizeof out);
    const bool safe = name_is_safe(name);
    const bool joined = join_data_path(out, dir, name);
    if (safe == leaves_folder(name)) finding(std::string("name_is_safe is wrong about '") + name + "'");
    if (joined && !safe) finding(std::string("an unsafe name was joined: '") + name + "'");
    if (!joined) {
        if (out[0] != '\0') finding("a refused join left a path");
        const bool fits = std::strlen(dir) + std::strlen(name) + 2 <= size_t(PATH_BUFFER_SIZE);
        if (safe && fits) finding(std::string("a safe name that fits was refused: '") + name + "'");
        return;
    }
    if (!std::memchr(out, 0, PATH_BUFFER_SIZE)) finding("the joined path has no end inside the buffer");
    for (size_t i = PATH_BUFFER_SIZE; i < sizeof out; ++i)
        if (out[i] != 'X') finding("join_data_path wrote past its buffer");
    std::string want = dir;
    if (!want.empty() && want.back() != '/') want += '/';
    want += name;
    if (want != out) finding(std::string("joined '") + dir + "' and '" + name + "' as '" + out + "'");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    i_init_virtual();
    std::string pattern = scratch_folder() + "/fuzz_settings.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) finding("no scratch file");
    close(fd);
    ini_path = buf.data();
    std::atexit([] { std::remove(ini_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Engine.ini, from memory and through the file reader.
    filter_mode = FilterNormal;
    windowed = 0;
    parse_settings(data, int(size > 0x7fffffff ? 0x7fffffff : size));
    expect_settings(data, size, "parse_settings");
    if (size <= 64) {
        FILE* f = std::fopen(ini_path.c_str(), "wb");
        if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) finding("cannot write the scratch file");
        filter_mode = FilterNormal;
        windowed = 0;
        // An empty file is what an interrupted setup dialog leaves: missing.
        const bool read = read_settings_file(ini_path.c_str());
        if (read != (size > 0)) finding(size ? "read_settings_file could not open its file" : "an empty file was read");
        expect_settings(data, size, "read_settings_file");
    }

    // Engine.prj: the map name is the field after the start tile.
    if (size >= START_FILE_BYTES) {
        char field[NAME_FIELD_SIZE];
        std::memcpy(field, data + 2, sizeof field);
        char name[NAME_FIELD_SIZE + 8];
        std::memset(name, 'X', sizeof name);
        copy_name_field(name, field);
        const size_t len = strnlen(name, sizeof name);
        if (len > NAME_FIELD_SIZE - 1) finding("copy_name_field gave more than 79 characters");
        for (size_t i = NAME_FIELD_SIZE; i < sizeof name; ++i)
            if (name[i] != 'X') finding("copy_name_field wrote past its 80 bytes");
        if (std::memcmp(name, field, len) != 0 || (len < NAME_FIELD_SIZE - 1 && field[len] != '\0'))
            finding("copy_name_field is not the field up to its NUL");
        check_join("./Maps/", name);
    }

    // The bytes up to their first NUL as any name from a data file, also
    // beside a folder long enough to reach the end of the path buffer.
    const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    static const std::string deep = "./" + std::string(PATH_BUFFER_SIZE - 100, 'd') + "/";
    for (const char* dir : {"./Maps/", "./Texts/", "./Store", deep.c_str()}) check_join(dir, name.c_str());
    return 0;
}
