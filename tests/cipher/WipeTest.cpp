// Clearing memory and the raw blocks that are freed cleared.

#include "cipher/Wipe.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(Wipe, SecureZeroClearsExactlyTheGivenBytes) {
    for (std::size_t size : {0U, 1U, 7U, 16U, 4096U}) {
        // One guard byte on each side of the cleared range shows that SecureZero writes neither
        // before nor after it; size 0 must leave every byte as it was.
        std::vector<std::uint8_t> bytes(size + 2, 0xA5);
        SecureZero(bytes.data() + 1, size);
        EXPECT_EQ(bytes.front(), 0xA5) << size;
        EXPECT_EQ(bytes.back(), 0xA5) << size;
        for (std::size_t i = 1; i <= size; ++i) {
            ASSERT_EQ(bytes[i], 0) << "byte " << i << " of " << size;
        }
    }
}

TEST(Wipe, SecureClearEmptiesShortAndLongStringsThatStayUsable) {
    // Lengths from empty to 300 cover short strings and ones long enough to need separate storage;
    // after clearing, the string must still take a new value normally.
    for (std::size_t length : {0U, 5U, 12U, 15U, 16U, 300U}) {
        std::string text(length, 'k');
        SecureClear(text);
        EXPECT_TRUE(text.empty()) << length;
        text = "again";
        EXPECT_EQ(text, "again");
    }
}

TEST(Wipe, BlocksStartZeroedAndReleaseLeavesNull) {
    std::uint8_t* block = AllocateBlock(32768);
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < 32768; ++i) {
        ASSERT_EQ(block[i], 0) << "byte " << i;
    }
    // The first and last bytes are made nonzero, so the block is released while holding data.
    block[0] = 1;
    block[32767] = 2;
    ReleaseBlock(block, 32768);
    EXPECT_EQ(block, nullptr);
    // A released or never allocated block may be released again.
    ReleaseBlock(block, 32768);
    EXPECT_EQ(block, nullptr);
}

TEST(Wipe, AllocationThatCannotBeMetRaisesOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer stops the process on impossible allocations";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer stops the process on impossible allocations";
#endif
#endif
    try {
        // Half the largest size_t cannot be allocated, so AllocateBlock must throw EOutOfMemory;
        // ReleaseBlock and FAIL are reached only if it returns instead.
        std::uint8_t* block = AllocateBlock(std::numeric_limits<std::size_t>::max() / 2);
        ReleaseBlock(block, 0);
        FAIL() << "no exception";
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(e.Message(), "Out of memory");
    }
}

} // namespace
