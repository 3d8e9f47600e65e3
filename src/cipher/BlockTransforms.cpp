#include "cipher/CryptLib.h"

#include "cipher/Generator.h"
#include "cipher/Wipe.h"

#include <new>
#include <utility>

namespace {

// The four bytes of a key word combined with XOR.
inline std::uint8_t KeyFold(std::uint32_t word) {
    return static_cast<std::uint8_t>(word ^ (word >> 8) ^ (word >> 16) ^ (word >> 24));
}

} // namespace

void TCryptLib::ReleaseBlockTables() noexcept {
    if (FSwapTable != nullptr) {
        SecureZero(FSwapTable, sizeof(std::uint16_t) * MaxBlockLength);
        delete[] FSwapTable;
        FSwapTable = nullptr;
    }
    ReleaseBlock(FKeystream, MaxBlockLength);
}

void TCryptLib::EncodeBlock(std::uint8_t* Buffer, std::int32_t Length) {
    if (Length <= 0) {
        return;
    }
    if (Length > MaxBlockLength) {
        throw Exception("TCryptLib: block too long");
    }
    if (FSwapTable == nullptr) {
        FSwapTable = new (std::nothrow) std::uint16_t[MaxBlockLength];
        if (FSwapTable == nullptr) {
            throw EOutOfMemory();
        }
    }
    const auto n = static_cast<std::uint32_t>(Length);
    std::uint16_t* const partner = FSwapTable - 1; // positions count from 1
    std::uint8_t* const b = Buffer - 1;
    for (std::uint32_t i = 1; i <= n; ++i) {
        partner[i] = static_cast<std::uint16_t>(DrawBelow(n - 1) + 1);
    }
    for (std::uint32_t i = 1; i <= n; ++i) {
        const std::uint8_t k = KeyFold(FKeyB);
        const auto r = static_cast<std::uint8_t>(DrawBelow(255));
        const std::uint8_t c = b[i] ^ k ^ r;
        b[i] = c;
        FKeyB = (c + FKeyB + FKeyC) * static_cast<std::uint32_t>(FMultKey) + static_cast<std::uint32_t>(FAddKey);
    }
    for (std::uint32_t i = 1; i <= n; ++i) {
        std::swap(b[i], b[partner[i]]);
    }
}

void TCryptLib::DecodeBlock(std::int32_t Length) {
    if (Length <= 0) {
        return;
    }
    if (Length > MaxBlockLength) {
        throw Exception("TCryptLib: block too long");
    }
    if (FSwapTable == nullptr) {
        FSwapTable = new (std::nothrow) std::uint16_t[MaxBlockLength];
        if (FSwapTable == nullptr) {
            throw EOutOfMemory();
        }
    }
    const auto n = static_cast<std::uint32_t>(Length);
    std::uint16_t* const partner = FSwapTable - 1;
    std::uint8_t* const b = FBuffer - 1;
    for (std::uint32_t i = 1; i <= n; ++i) {
        partner[i] = static_cast<std::uint16_t>(DrawBelow(n - 1) + 1);
    }
    for (std::uint32_t i = n; i >= 1; --i) {
        std::swap(b[i], b[partner[i]]);
    }
    for (std::uint32_t i = 1; i <= n; ++i) {
        const std::uint8_t c = b[i];
        const std::uint8_t k = KeyFold(FKeyB);
        const auto r = static_cast<std::uint8_t>(DrawBelow(255));
        b[i] = c ^ k ^ r;
        FKeyB = (c + FKeyB + FKeyC) * static_cast<std::uint32_t>(FMultKey) + static_cast<std::uint32_t>(FAddKey);
    }
}
