// The bounded whole-file read and the byte readers of the ground folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/file_read.h"
#include "support/fixture.h"

namespace {

std::vector<uint8_t> counting_bytes(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

// Sizes around the bound and around the 64 KiB read chunk, where a count
// kept per chunk instead of per byte goes wrong.
TEST(FileRead, RefusesOnlyFilesLongerThanTheBound) {
    TempDir dir;
    struct Case { size_t size, limit; bool ok; };
    const Case cases[] = {
        {0, 10, true},          {10, 10, true},          {11, 10, false},
        {65536, 65536, true},   {65537, 65536, false},   {70000, 70000, true},
        {70001, 70000, false},  {200000, 70000, false},  {200000, 200000, true},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = counting_bytes(c.size);
        write_file("f.bin", bytes);
        std::vector<uint8_t> out{1, 2, 3};
        std::string err;
        errno = 0;
        const bool ok = read_whole_file("f.bin", c.limit, out, &err);
        EXPECT_EQ(ok, c.ok) << c.size << " bytes against " << c.limit;
        if (ok) {
            EXPECT_EQ(out, bytes) << c.size << " bytes against " << c.limit;
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err, "file is larger than " + std::to_string(c.limit) + " bytes");
            EXPECT_EQ(errno, EFBIG) << c.size << " bytes against " << c.limit;
        }
        std::string text = "old";
        EXPECT_EQ(read_whole_file("f.bin", c.limit, text), c.ok);
        if (c.ok) {
            EXPECT_EQ(text, std::string(bytes.begin(), bytes.end())) << c.size << " bytes as text";
        }
    }
}

TEST(FileRead, KeepStartCutsToTheBound) {
    TempDir dir;
    const std::vector<uint8_t> bytes = counting_bytes(200000);
    write_file("f.bin", bytes);
    for (size_t limit : {size_t(1), size_t(65536), size_t(70000), size_t(199999), size_t(300000)}) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(read_whole_file("f.bin", limit, out, nullptr, OverLimit::KeepStart)) << limit;
        const size_t kept = limit < bytes.size() ? limit : bytes.size();
        EXPECT_EQ(out, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(kept))) << limit;
    }
}

TEST(FileRead, SaysWhyAFileCannotBeRead) {
    TempDir dir;
    std::string err;
    std::vector<uint8_t> out;
    // errno tells the caller which of them it was.
    EXPECT_FALSE(read_whole_file("absent.bin", 100, out, &err));
    EXPECT_EQ(err, "cannot be opened: No such file or directory");
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(read_whole_file(".", 100, out, &err));   // a folder is not a data file
    EXPECT_EQ(err, "is not a regular file");
    EXPECT_EQ(errno, EISDIR);
    errno = 0;
    EXPECT_FALSE(read_whole_file("", 100, out, &err));
    EXPECT_EQ(err, "no file name");
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(size_limit_text(size_t(64) << 20), "larger than 64 MiB");
    EXPECT_EQ(size_limit_text((size_t(1) << 20) + 1), "larger than 1048577 bytes");
}

// The top bit of every byte set: a reader that widens through a signed int
// or forgets a shift gets these wrong.
TEST(ByteReaders, ReadEveryByteInItsPlace) {
    const uint8_t b[4] = {0x81, 0x92, 0xA3, 0xF4};
    EXPECT_EQ(le16(b), 0x9281u);
    EXPECT_EQ(le32(b), 0xF4A39281u);
    EXPECT_EQ(le32_signed(b), int32_t(0xF4A39281u));
    EXPECT_EQ(be16(b), 0x8192u);
    EXPECT_EQ(be24(b), 0x8192A3u);
    EXPECT_EQ(be32(b), 0x8192A3F4u);
    const uint8_t minus_one[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(le32_signed(minus_one), -1);
}

}  // namespace
