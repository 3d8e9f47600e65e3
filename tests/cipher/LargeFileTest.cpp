// A file over 4 GiB: sizes and offsets are 64-bit, and the payload length
// enters the header's check value modulo 2^32.
//
// Needs about 8.5 GiB of free disk and some minutes, so ctest runs it only
// when asked: its label "large" is left out by scripts/test.sh. Run it alone
// with `ctest --test-dir build/<folder> -L large`.

#include "ClockGuard.h"
#include "FileFixture.h"

#include "cipher/CryptLib.h"
#include "cipher/Settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace files_test;

constexpr std::uint64_t Size = (std::uint64_t{1} << 32) + 1000; // 4 GiB and 1000 bytes

// Where the sparse file holds data; everything else reads as zero.
struct TMarker {
    std::uint64_t Offset;
    Bytes Data;
};

std::vector<TMarker> Markers() {
    return {
        {0, TestData(1000, 51)},
        {(std::uint64_t{1} << 31) - 300, TestData(600, 52)},
        {(std::uint64_t{1} << 32) - 500, TestData(1000, 53)},
        {Size - 200, TestData(200, 54)},
    };
}

void WritePositioned(int fd, const Bytes& data, std::uint64_t offset) {
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(data.size()));
}

// Compares the whole file with the sparse original, a chunk at a time.
long long FirstDifferenceFromOriginal(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) {
        return -2;
    }
    const std::vector<TMarker> markers = Markers();
    constexpr std::size_t Chunk = 8 << 20;
    Bytes got(Chunk);
    Bytes want(Chunk);
    long long difference = -1;
    for (std::uint64_t at = 0; at < Size && difference < 0; at += Chunk) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, Size - at));
        std::fill_n(want.begin(), n, 0);
        for (const TMarker& m : markers) {
            for (std::size_t i = 0; i < m.Data.size(); ++i) {
                const std::uint64_t pos = m.Offset + i;
                if (pos >= at && pos < at + n) {
                    want[pos - at] = m.Data[i];
                }
            }
        }
        if (::pread(fd, got.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) {
            difference = static_cast<long long>(at);
            break;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (got[i] != want[i]) {
                difference = static_cast<long long>(at + i);
                break;
            }
        }
    }
    ::close(fd);
    return difference;
}

TEST(CryptLibLargeFile, FileOverFourGiBRoundTripsInPlace) {
    TTempDir dir;
    const std::string name = dir / "big";
    {
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(Size)), 0);
        for (const TMarker& m : Markers()) {
            WritePositioned(fd, m.Data, m.Offset);
        }
        ASSERT_EQ(::close(fd), 0);
    }
    const TTimeOfDay time{23, 59, 59, 999};
    TFixedClock clock(time);
    TCryptLib lib(nullptr);
    lib.SetPassword("large");
    lib.SetAddKey(WindowAddKey);
    lib.SetMultKey(WindowMultKey);
    lib.SetCompression(false);
    lib.SetTerminateFiles(false);
    std::uint64_t lastDone = 0;
    std::uint64_t lastTotal = 0;
    lib.SetOnProgress([&](TCryptLib*, TCryptPhase, std::uint64_t done, std::uint64_t total) {
        lastDone = done;
        lastTotal = total;
    });

    lib.SetInfile(name);
    lib.SetOutfile(name);
    lib.Encrypt();
    EXPECT_EQ(fs::file_size(name), 8 + Size);
    EXPECT_EQ(lastDone, Size);
    EXPECT_EQ(lastTotal, Size);
    // The header carries the length modulo 2^32, here 1000.
    const Bytes header = ModelEncrypted({}, "large", WindowAddKey, WindowMultKey, time, Size, true);
    Bytes head(8);
    {
        std::ifstream in(name, std::ios::binary);
        in.read(reinterpret_cast<char*>(head.data()), 8);
    }
    EXPECT_EQ(head, header);

    int bad = 0;
    lib.SetOnBadPassword([&](TComponent*) { ++bad; });
    lib.SetInfile(name);
    lib.SetOutfile(name);
    lib.Decrypt();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(fs::file_size(name), Size);
    EXPECT_EQ(FirstDifferenceFromOriginal(name), -1);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"big"});
}

} // namespace
