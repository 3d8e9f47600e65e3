#include "lzh/BlockCRC32.h"

#include <array>

namespace {

// The reflected CRC-32 table for the polynomial 0xEDB88320: entry n is n after
// eight steps of "shift right by one, XOR the polynomial if a 1 fell out".
constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t value = n;
        for (int step = 0; step < 8; ++step)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[n] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();
static_assert(CrcTable[1] == 0x77073096u && CrcTable[255] == 0x2D02EF8Du);

} // namespace

std::uint32_t BlockCRC32(const void* block, std::int32_t lengthArg)
{
    // The count is taken unsigned: -1 gives 0 bytes. The running value starts
    // at 0 and is returned as it stands (no inversion at either end), which
    // is what the encrypted file header stores.
    const std::uint32_t count = static_cast<std::uint32_t>(lengthArg) + 1u;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        value = (value >> 8) ^ CrcTable[(value ^ bytes[i]) & 0xFFu];
    return value;
}
