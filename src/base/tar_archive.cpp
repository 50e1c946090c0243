/*
 * Builds ustar archives in memory and reads them back through zlib, each entry a 512-byte header
 * followed by padded data. Writing sorts the entries, checks each name, fills the headers and
 * opens the output file only once all the bytes are ready. Reading checks a header's checksum
 * before its other fields are used, then its type, name and size before taking the data. Both
 * directions put names through tar_name_problem.
 */
#include "base/tar_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t BLOCK = 512;
constexpr unsigned long FIXED_TIME = 946684800;   // 2000-01-01, for every entry

// With width 8, the mode 0644 becomes "0000644" and a NUL.
void octal(char* field, size_t width, uint64_t v) {
    // width - 1 digits and a NUL, as ustar writes them.
    std::snprintf(field, width, "%0*llo", (int)width - 1, (unsigned long long)v);
}

// The last '/' at or before index 155 leaves the shortest remainder, so if that is over 100
// characters no earlier cut fits either. A 130-character name with that '/' at index 40 gives a
// 40-character prefix and an 89-character name; the '/' itself is not stored. The header must be
// zeroed beforehand, as no NUL is written here.
bool split_name(const std::string& name, char* header) {
    if (name.size() <= 100) {
        std::memcpy(header, name.data(), name.size());
        return true;
    }
    // ustar: a prefix of up to 155 characters, cut at a '/'.
    size_t cut = name.rfind('/', 155);
    while (cut != std::string::npos && name.size() - cut - 1 > 100) cut = std::string::npos;
    if (cut == std::string::npos || cut == 0) return false;
    std::memcpy(header, name.data() + cut + 1, name.size() - cut - 1);
    std::memcpy(header + 345, name.data(), cut);
    return true;
}

// A field filled to its whole width has no NUL, so the width ends the scan too.
std::string field_text(const char* f, size_t width) {
    size_t n = 0;
    while (n < width && f[n]) ++n;
    return std::string(f, n);
}

bool parse_octal(const char* f, size_t width, uint64_t& v) {
    v = 0;
    size_t i = 0;
    while (i < width && f[i] == ' ') ++i;
    bool any = false;
    for (; i < width && f[i] >= '0' && f[i] <= '7'; ++i) {
        // Tested before the multiplication, so v cannot wrap.
        if (v > (UINT64_MAX >> 3)) return false;
        v = v * 8 + (uint64_t)(f[i] - '0');
        any = true;
    }
    for (; i < width; ++i)
        if (f[i] != ' ' && f[i] != '\0') return false;
    // A field without a single digit is an error, not a zero.
    return any;
}

}  // namespace

std::string tar_name_problem(const std::string& name) {
    if (name.empty()) return "an empty name";
    if (name[0] == '/') return "an absolute path";
    // Unsigned, so that bytes from 128 up (UTF-8 names) do not compare as below 32.
    for (unsigned char c : name) {
        if (c < 32 || c == 127) return "a control character in its name";
        if (c == '\\') return "a backslash in its name";
    }
    size_t start = 0;
    // The <= lets a trailing '/' count as an empty part: for "a/" the second round starts at 2,
    // the size, and is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") return "a '..' in its path";
        if (part.empty() || part == ".") return "an empty or '.' part in its path";
        start = end + 1;
    }
    return "";
}

bool write_tar_gz(const std::string& path, std::vector<TarEntry> entries, std::string& err) {
    std::sort(entries.begin(), entries.end(), [](const TarEntry& a, const TarEntry& b) { return a.name < b.name; });
    // The whole archive is gathered here first, so a refused name leaves a file already at path
    // untouched.
    std::string bytes;
    for (const TarEntry& e : entries) {
        if (std::string why = tar_name_problem(e.name); !why.empty()) {
            err = e.name + ": " + why;
            return false;
        }
        char h[BLOCK] = {};
        // The added '/' counts towards the length: a folder name of 100 characters already needs a
        // prefix.
        std::string name = e.folder ? e.name + "/" : e.name;
        if (!split_name(name, h)) {
            err = e.name + ": the name is too long for the archive";
            return false;
        }
        octal(h + 100, 8, e.folder ? 0755 : 0644);
        octal(h + 108, 8, 0);
        octal(h + 116, 8, 0);
        octal(h + 124, 12, e.folder ? 0 : e.data.size());
        octal(h + 136, 12, FIXED_TIME);
        h[156] = e.folder ? '5' : '0';
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        // The checksum counts its own field as eight spaces, so this comes after every other field
        // is filled. The reader sums the same way.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h + 148, 8, "%06o", sum);
        bytes.append(h, BLOCK);
        if (e.folder) continue;
        bytes.append(e.data.begin(), e.data.end());
        bytes.append((BLOCK - e.data.size() % BLOCK) % BLOCK, '\0');
    }
    bytes.append(2 * BLOCK, '\0');
    // zlib's own gzip header holds no name and a zero time.
    gzFile f = gzopen(path.c_str(), "wb9");
    if (!f) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = gzwrite(f, bytes.data(), (unsigned)bytes.size()) == (int)bytes.size();
    // gzclose writes out what zlib still buffers, so its result counts as much as gzwrite's.
    if (gzclose(f) != Z_OK) ok = false;
    if (!ok) err = path + ": cannot be written";
    return ok;
}

bool read_tar_gz(const std::string& path, std::vector<TarEntry>& out, std::string& err) {
    out.clear();
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    // Every failure after the open leaves through here, so the file is closed once and the caller
    // gets no partial list.
    auto fail = [&](const std::string& why) {
        gzclose(f);
        out.clear();
        err = path + ": " + why;
        return false;
    };
    uint64_t total = 0;
    for (;;) {
        unsigned char h[BLOCK];
        int n = gzread(f, h, BLOCK);
        if (n != (int)BLOCK) return fail("not a whole archive (cut short, or not a .tar.gz)");
        if (std::all_of(h, h + BLOCK, [](unsigned char c) { return c == 0; })) break;
        uint64_t want = 0, size = 0;
        if (!parse_octal((const char*)h + 148, 8, want)) return fail("not a tar archive");
        unsigned sum = 0;
        for (size_t i = 0; i < BLOCK; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
        if (sum != want) return fail("an entry's header is damaged (checksum)");
        std::string name = field_text((const char*)h, 100);
        std::string prefix = field_text((const char*)h + 345, 155);
        // Rejoined before the name check, so a '..' in the prefix is caught as well.
        if (std::memcmp(h + 257, "ustar", 5) == 0 && !prefix.empty()) name = prefix + "/" + name;
        const char type = (char)h[156];
        bool folder = type == '5';
        if (type != '0' && type != '\0' && !folder) {
            const char* what = type == '1' ? "a hard link" : type == '2' ? "a symbolic link"
                             : type == '3' || type == '4' ? "a device" : type == '6' ? "a FIFO"
                             : "an entry of a kind a bundle never holds";
            return fail(name + " is " + what + "; only plain files and folders are unpacked");
        }
        // Without this, tar_name_problem would refuse every folder the writer makes, for its empty
        // last part.
        if (folder && !name.empty() && name.back() == '/') name.pop_back();
        if (std::string why = tar_name_problem(name); !why.empty()) return fail(name + ": " + why);
        if (!parse_octal((const char*)h + 124, 12, size)) return fail(name + ": a damaged size");
        if (folder && size) return fail(name + ": a folder with data");
        // Added up before the data is read, so an archive over the limit stops at the header that
        // crosses it.
        total += size;
        if (total > TAR_MAX_BYTES) return fail("larger than " + std::to_string(TAR_MAX_BYTES >> 20) + " MiB unpacked");
        TarEntry e;
        e.name = name;
        e.folder = folder;
        // Read as it comes: a size the archive only claims takes no memory.
        for (uint64_t left = size; left > 0;) {
            unsigned char chunk[65536];
            const unsigned want = (unsigned)std::min<uint64_t>(left, sizeof chunk);
            if (gzread(f, chunk, want) != (int)want) return fail(name + ": cut short");
            e.data.insert(e.data.end(), chunk, chunk + want);
            left -= want;
        }
        // 700 bytes fill 188 of their second block, leaving 324 to skip; 1024 bytes leave none.
        size_t pad = (BLOCK - size % BLOCK) % BLOCK;
        unsigned char skip[BLOCK];
        if (pad && gzread(f, skip, (unsigned)pad) != (int)pad) return fail(name + ": cut short");
        // A folder has lost its '/' by now, so a file and a folder of one name clash too.
        for (const TarEntry& seen : out)
            if (seen.name == name) return fail(name + ": in the archive twice");
        out.push_back(std::move(e));
    }
    gzclose(f);
    return true;
}
