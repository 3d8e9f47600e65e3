#include "cipher/CryptLib.h"

#include "cipher/Settings.h"
#include "cipher/Wipe.h"

#include <limits>
#include <string_view>

namespace {

constexpr std::size_t MaxPasswordLength = 12;

// A key is refused when it is 0 or, as a signed number, 2147483647 or more
// (only 2147483647 itself in 32 bits); the field is then left at 1.
constexpr bool KeyAccepted(std::int32_t value) {
    return value != 0 && value < std::numeric_limits<std::int32_t>::max();
}

static_assert(std::string_view(DefaultPassword).size() <= MaxPasswordLength,
              "the default password must pass SetPassword");
static_assert(KeyAccepted(DefaultAddKey) && KeyAccepted(DefaultMultKey),
              "the default keys must pass SetAddKey and SetMultKey");
static_assert(KeyAccepted(WindowAddKey) && KeyAccepted(WindowMultKey),
              "the window's keys must pass SetAddKey and SetMultKey");

} // namespace

ECancelled::ECancelled() : Exception("Operation cancelled") {}

TCryptLib::TCryptLib(TComponent* AOwner) : TComponent(AOwner) {
    FInPlace = false;
    SetPassword(DefaultPassword);
    SetAddKey(DefaultAddKey);
    SetMultKey(DefaultMultKey);
    FCompression = true;
}

TCryptLib::~TCryptLib() {
    // Nothing of the password, the keys or the data may stay in freed memory.
    SecureClear(FPassword);
    SecureZero(&FKeyA, sizeof FKeyA);
    SecureZero(&FKeyB, sizeof FKeyB);
    SecureZero(&FKeyC, sizeof FKeyC);
    SecureZero(&FSalt, sizeof FSalt);
    ReleaseBlock(FBuffer, WorkBufferSize);
    ReleaseBlock(FCheckBlock, CheckBlockSize);
    ReleaseBlockTables();
}

void TCryptLib::SetPassword(const std::string& Value) {
    // The old value is overwritten before it is replaced, not left behind.
    SecureClear(FPassword);
    if (Value.size() > MaxPasswordLength) {
        throw Exception("TCryptLib.Password is too long");
    }
    FPassword = Value;
}

void TCryptLib::SetAddKey(std::int32_t Value) {
    if (!KeyAccepted(Value)) {
        FAddKey = 1;
        throw Exception("TCryptLib.AddKey is too big");
    }
    FAddKey = Value;
}

void TCryptLib::SetMultKey(std::int32_t Value) {
    if (!KeyAccepted(Value)) {
        FMultKey = 1;
        throw Exception("TCryptLib.MultKey is too big");
    }
    FMultKey = Value;
}
