// Published properties of TCryptLib: defaults, accepted values, refused values
// with their messages and fallbacks.

#include "TestAccess.h"

#include "cipher/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using Access = TCryptLibTestAccess;

// The message of the Exception that `action` raises; "<none>" when it raises none.
std::string MessageOf(const std::function<void()>& action) {
    // Only Exception is caught; any other exception propagates out of the test.
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "<none>";
}

struct TKeyProperty {
    const char* Name;
    // Member pointers let one loop drive both key properties. Get must match the getters' const
    // noexcept signature exactly.
    void (TCryptLib::*Set)(std::int32_t);
    std::int32_t (TCryptLib::*Get)() const noexcept;
    const char* Message;
};

const TKeyProperty KeyProperties[] = {
    {"AddKey", &TCryptLib::SetAddKey, &TCryptLib::AddKey, "TCryptLib.AddKey is too big"},
    {"MultKey", &TCryptLib::SetMultKey, &TCryptLib::MultKey, "TCryptLib.MultKey is too big"},
};

struct TKeyCase {
    std::int32_t Value;
    bool Accepted;
};

// 0 and the largest int32 are refused. Every other value here, including negatives and the
// smallest int32, is stored as given.
const TKeyCase KeyCases[] = {
    {0, false},
    {std::numeric_limits<std::int32_t>::max(), false},
    {std::numeric_limits<std::int32_t>::max() - 1, true},
    {1, true},
    {-1, true},
    {std::numeric_limits<std::int32_t>::min(), true},
    {12345678, true},
};

TEST(CryptLibProperties, KeySettersStoreAcceptedValuesAndRefuseOthersWithFallbackOne) {
    for (const TKeyProperty& property : KeyProperties) {
        for (const TKeyCase& kc : KeyCases) {
            SCOPED_TRACE(std::string(property.Name) + " := " + std::to_string(kc.Value));
            TCryptLib c(nullptr);
            // A value other than the fallback first, so that a kept old value shows.
            (c.*property.Set)(777);
            const std::string message = MessageOf([&] { (c.*property.Set)(kc.Value); });
            if (kc.Accepted) {
                EXPECT_EQ(message, "<none>");
                EXPECT_EQ((c.*property.Get)(), kc.Value);
            } else {
                EXPECT_EQ(message, property.Message);
                // A refused value does not keep the earlier 777; the property falls back to 1.
                EXPECT_EQ((c.*property.Get)(), 1);
            }
        }
    }
}

TEST(CryptLibProperties, KeySettersAffectOnlyTheirOwnProperty) {
    TCryptLib c(nullptr);
    c.SetAddKey(1234);
    c.SetMultKey(5678);
    // A refused AddKey resets only AddKey to 1. MultKey keeps 5678 until its own setter refuses a
    // value.
    EXPECT_EQ(MessageOf([&] { c.SetAddKey(0); }), "TCryptLib.AddKey is too big");
    EXPECT_EQ(c.MultKey(), 5678);
    EXPECT_EQ(MessageOf([&] { c.SetMultKey(0); }), "TCryptLib.MultKey is too big");
    EXPECT_EQ(c.AddKey(), 1);
    EXPECT_EQ(c.MultKey(), 1);
}

struct TPasswordCase {
    const char* Name;
    std::string Value;
    bool Accepted;
};

// The limit counts bytes, not characters: twelve bytes pass even with a zero byte inside or all
// high bytes, while thirteen do not.
const TPasswordCase PasswordCases[] = {
    {"empty", "", true},
    {"one character", "x", true},
    {"twelve characters", "abcdefghijkl", true},
    {"twelve bytes with a zero byte inside", std::string("abc\0efghijkl", 12), true},
    {"twelve Windows-1251 letters", std::string(12, '\xE0'), true},
    {"thirteen characters", "abcdefghijklm", false},
    {"a long text", std::string(100, 'p'), false},
};

TEST(CryptLibProperties, PasswordSetterStoresUpToTwelveBytesAndEmptiesOnRefusal) {
    for (const TPasswordCase& pc : PasswordCases) {
        SCOPED_TRACE(pc.Name);
        TCryptLib c(nullptr);
        c.SetPassword("old");
        const std::string message = MessageOf([&] { c.SetPassword(pc.Value); });
        if (pc.Accepted) {
            EXPECT_EQ(message, "<none>");
            EXPECT_EQ(c.Password(), pc.Value);
        } else {
            EXPECT_EQ(message, "TCryptLib.Password is too long");
            // A refusal empties the password instead of keeping "old".
            EXPECT_EQ(c.Password(), "");
        }
    }
}

TEST(CryptLibProperties, FreshComponentHasTheBuildDefaults) {
    TCryptLib c(nullptr);
    // The defaults come from Settings.h, so the test compares with those constants, not with
    // literal values.
    EXPECT_EQ(c.Password(), DefaultPassword);
    EXPECT_EQ(c.AddKey(), DefaultAddKey);
    EXPECT_EQ(c.MultKey(), DefaultMultKey);
    EXPECT_TRUE(c.Compression());
    EXPECT_FALSE(c.TerminateFiles());
    EXPECT_EQ(c.Infile(), "");
    EXPECT_EQ(c.Outfile(), "");
    EXPECT_FALSE(c.OnBadPassword());
    EXPECT_FALSE(c.OnProgress());
    EXPECT_FALSE(c.CancelRequested());
    EXPECT_FALSE(Access::InPlace(c));
    // The key words, salt, counters, buffers and tables start at zero or null, so a fresh
    // component holds no state from earlier key setup or transforms.
    EXPECT_EQ(Access::KeyA(c), 0U);
    EXPECT_EQ(Access::KeyB(c), 0U);
    EXPECT_EQ(Access::KeyC(c), 0U);
    EXPECT_EQ(Access::Salt(c), 0U);
    EXPECT_EQ(Access::BytesRead(c), 0);
    EXPECT_EQ(Access::BytesWritten(c), 0);
    EXPECT_EQ(Access::Buffer(c), nullptr);
    EXPECT_EQ(Access::CheckBlock(c), nullptr);
    EXPECT_EQ(Access::SwapTable(c), nullptr);
    EXPECT_FALSE(Access::Source(c).IsOpen());
    EXPECT_FALSE(Access::Target(c).IsOpen());
}

TEST(CryptLibProperties, BuildDefaultsHaveTheirDocumentedShape) {
    // Six digits for the password, four for the component's keys, eight for
    // the window's pair, which differs from the component's.
    const std::string password = DefaultPassword;
    EXPECT_EQ(password.size(), 6U);
    EXPECT_EQ(password.find_first_not_of("0123456789"), std::string::npos);
    for (std::int32_t key : {DefaultAddKey, DefaultMultKey}) {
        EXPECT_GE(key, 1000);
        EXPECT_LE(key, 9999);
    }
    for (std::int32_t key : {WindowAddKey, WindowMultKey}) {
        EXPECT_GE(key, 10000000);
        EXPECT_LE(key, 99999999);
    }
    // The keys are checked only for their range. At least one of the window's two keys must differ
    // from the component's defaults.
    EXPECT_FALSE(WindowAddKey == DefaultAddKey && WindowMultKey == DefaultMultKey);
}

TEST(CryptLibProperties, PlainPropertiesKeepWhatIsWritten) {
    TCryptLib c(nullptr);
    int calls = 0;
    c.SetInfile("in.bin");
    c.SetOutfile("out.bin");
    c.SetCompression(false);
    c.SetTerminateFiles(true);
    // The callback receives the component that raises it.
    c.SetOnBadPassword([&](TComponent* sender) {
        EXPECT_EQ(sender, &c);
        ++calls;
    });
    EXPECT_EQ(c.Infile(), "in.bin");
    EXPECT_EQ(c.Outfile(), "out.bin");
    EXPECT_FALSE(c.Compression());
    EXPECT_TRUE(c.TerminateFiles());
    ASSERT_TRUE(c.OnBadPassword());
    // Calling the stored callback directly shows that the getter returns what was set.
    c.OnBadPassword()(&c);
    EXPECT_EQ(calls, 1);
}

TEST(CryptLibProperties, CancelRequestStaysUntilCleared) {
    TCryptLib c(nullptr);
    c.RequestCancel();
    EXPECT_TRUE(c.CancelRequested());
    // A second request keeps the flag set; only ClearCancel lowers it.
    c.RequestCancel();
    EXPECT_TRUE(c.CancelRequested());
    c.ClearCancel();
    EXPECT_FALSE(c.CancelRequested());
    EXPECT_EQ(ECancelled().Message(), "Operation cancelled");
}

TEST(CryptLibProperties, OwnerDestroysItsComponentWithEverythingItHolds) {
    // Run under the sanitizer preset, a leak of the check block, the block
    // tables or the component itself fails this test.
    auto owner = std::make_unique<TComponent>(nullptr);
    // The component is made with new and never deleted here, so the owner must free it when it is
    // destroyed.
    auto* c = new TCryptLib(owner.get());
    EXPECT_EQ(owner->ComponentCount(), 1U);
    EXPECT_EQ(c->Owner(), owner.get());
    // Key setup and one encode allocate the check block and the tables that the owner's
    // destruction must free too.
    Access::MakeKeys(*c);
    std::uint8_t block[40] = {};
    Access::EncodeBlock(*c, block, 40);
    owner.reset();
}

} // namespace
