/*
 * Tests BlockCRC32, whose length argument is one less than the number of bytes it covers. The
 * checks are a table of known values, a run with nothing covered, a proof that the covered range
 * ends exactly where the argument says, and agreement with a bitwise version on random blocks. The
 * bitwise version starts at 0 and never inverts, so it defines the expected values without any
 * table.
 */
#include "lzh/BlockCRC32.h"

#include "TestData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace lzhtest {
namespace {

// The same checksum computed bit by bit, without a table: start 0, reflected
// polynomial 0xEDB88320, no inversion.
std::uint32_t BitwiseChecksum(const std::uint8_t* bytes, std::size_t count)
{
    // Starting at 0 with no final inversion means zero bytes leave the value at 0, which is why
    // the leading-zeros case equals the plain "a" case.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value ^= bytes[i];
        for (int step = 0; step < 8; ++step)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    }
    return value;
}

// Block may be longer than what is covered: "abc" with LengthArg 1 covers only "ab".
struct TChecksumCase {
    const char* Name;
    std::string Block;
    std::int32_t LengthArg;
    std::uint32_t Expected;
};

const TChecksumCase ChecksumCases[] = {
    {"abc", "abc", 2, 0xCA6598D0u},
    {"ab, length argument 1", "abc", 1, 0xDF5A5A92u},
    {"a, length argument 0", "abc", 0, 0x3AB551CEu},
    {"the nine digits (the common CRC-32 would give CBF43926)", "123456789", 8, 0x2DFD2D88u},
    {"length argument -1 covers nothing", "abc", -1, 0u},
    {"sixteen zero bytes", std::string(16, '\0'), 15, 0u},
    {"leading zeros leave the value at 0", std::string(5, '\0') + "a", 5, 0x3AB551CEu},
};

TEST(BlockCRC32, KnownValues)
{
    for (const auto& c : ChecksumCases) {
        // An exact-size heap copy, so a read past the covered bytes shows
        // under the address sanitizer.
        auto block = std::make_unique<std::uint8_t[]>(c.Block.size());
        std::memcpy(block.get(), c.Block.data(), c.Block.size());
        EXPECT_EQ(BlockCRC32(block.get(), c.LengthArg), c.Expected) << c.Name;
    }
}

TEST(BlockCRC32, LengthArgumentMinusOneReadsNoByte)
{
    // A null pointer proves that -1 reads nothing, since any dereference would crash.
    EXPECT_EQ(BlockCRC32(nullptr, -1), 0u);
}

TEST(BlockCRC32, CoversExactlyLengthArgumentPlusOneBytes)
{
    // Seventeen bytes with argument 15 cover indices 0 to 15, leaving index 16 just outside.
    Bytes block = RandomBytes(17, 5);
    const std::uint32_t original = BlockCRC32(block.data(), 15);
    block[16] ^= 0xFF; // the byte after the covered sixteen
    EXPECT_EQ(BlockCRC32(block.data(), 15), original);
    block[15] ^= 0x01; // the sixteenth byte
    EXPECT_NE(BlockCRC32(block.data(), 15), original);
}

TEST(BlockCRC32, MatchesTheBitwiseDefinitionOnRandomBlocks)
{
    for (std::size_t length : {1u, 2u, 3u, 7u, 8u, 15u, 16u, 17u, 255u, 256u, 1000u, 4099u}) {
        const Bytes block = RandomBytes(length, length * 31 + 7);
        // The argument is the count minus one, so a 4099-byte block is passed 4098 and compared
        // with the bitwise sum over all 4099 bytes.
        EXPECT_EQ(BlockCRC32(block.data(), static_cast<std::int32_t>(length) - 1),
                  BitwiseChecksum(block.data(), length))
            << "length " << length;
    }
}

} // namespace
} // namespace lzhtest
