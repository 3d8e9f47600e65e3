#include "cipher/CryptLib.h"

#include "cipher/Generator.h"
#include "cipher/Wipe.h"

namespace {

// The word made from password characters Start+1 to Start+4 (those that
// exist), little-endian; a character of code 0 ends the piece, so it and the
// characters after it in the same piece count as 0.
std::uint32_t PasswordPiece(const std::string& password, std::size_t start) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4 && start + i < password.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(password[start + i]);
        if (byte == 0) {
            break;
        }
        word |= std::uint32_t{byte} << (8 * i);
    }
    return word;
}

} // namespace

void TCryptLib::MakeKeys() {
    FKeyC = PasswordPiece(FPassword, 8);
    FKeyB = PasswordPiece(FPassword, 4);
    FKeyA = PasswordPiece(FPassword, 0);

    // The salt is the only value drawn from the clock; the seed is replaced
    // by the key words right after, so it reaches nothing else.
    SeedFromClock();
    FSalt = DrawBelow(4294967294U);

    // Each operation releases its check block at its end; one left over from
    // an earlier call is released here rather than lost.
    ReleaseBlock(FCheckBlock, CheckBlockSize);
    FCheckBlock = AllocateBlock(CheckBlockSize);

    GenSeed = FKeyA;
    for (int i = 0; i < 4; ++i) {
        FCheckBlock[i] = static_cast<std::uint8_t>(DrawBelow(255));
    }
    GenSeed = FKeyB;
    for (int i = 4; i < 8; ++i) {
        FCheckBlock[i] = static_cast<std::uint8_t>(DrawBelow(255));
    }
    GenSeed = FKeyC;
    for (int i = 8; i < 16; ++i) {
        FCheckBlock[i] = static_cast<std::uint8_t>(DrawBelow(255));
    }
    // The cipher's first draws start from here.
    GenSeed = FKeyA;
}
