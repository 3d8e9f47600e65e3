// LZHInit's three allocations, watched through this program's own
// replacement of the non-throwing operator new: it counts them and can be
// told to fail one of them.
#include "Harness.h"

#include <gtest/gtest.h>

#include <new>

namespace {

int NothrowAllocations = 0;
int FailNothrowAllocation = 0; // 1-based number of the allocation to fail; 0 none

void* CountedAllocation(std::size_t size, bool array) noexcept
{
    ++NothrowAllocations;
    if (NothrowAllocations == FailNothrowAllocation)
        return nullptr;
    // Taken from the ordinary operators, so that the ordinary delete matches.
    try {
        return array ? ::operator new[](size) : ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocation(size, false);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocation(size, true);
}

namespace lzhtest {
namespace {

class LzhAllocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        LZHDone();
        NothrowAllocations = 0;
        FailNothrowAllocation = 0;
    }
    void TearDown() override
    {
        FailNothrowAllocation = 0;
        LZHDone();
    }
};

TEST_F(LzhAllocation, SecondInitAllocatesNothing)
{
    ASSERT_TRUE(LZHInit());
    const int first = NothrowAllocations;
    EXPECT_EQ(first, 3);
    EXPECT_TRUE(LZHInit());
    EXPECT_EQ(NothrowAllocations, first);
}

TEST_F(LzhAllocation, RunsAllocateNothing)
{
    ASSERT_TRUE(LZHInit());
    const int afterInit = NothrowAllocations;
    RunEncode(Bytes(300000, 0x41));
    RunDecode(Bytes(1000, 0x00));
    EXPECT_EQ(NothrowAllocations, afterInit);
}

TEST_F(LzhAllocation, FailedAllocationIsSwallowedAndLeavesTheUnitNotReady)
{
    for (int failing = 1; failing <= 3; ++failing) {
        LZHDone();
        NothrowAllocations = 0;
        FailNothrowAllocation = failing;
        bool ready = true;
        EXPECT_NO_THROW(ready = LZHInit()) << "allocation " << failing;
        EXPECT_FALSE(ready) << "allocation " << failing;
        FailNothrowAllocation = 0;

        CountingReadCalls = 0;
        CountingWriteCalls = 0;
        LZHEncode(&CountingRead, &CountingWrite);
        LZHDecode(&CountingRead, &CountingWrite);
        EXPECT_EQ(CountingReadCalls + CountingWriteCalls, 0) << "allocation " << failing;

        // Nothing stays half made: the next LZHInit allocates all three anew.
        NothrowAllocations = 0;
        EXPECT_TRUE(LZHInit()) << "allocation " << failing;
        EXPECT_EQ(NothrowAllocations, 3) << "allocation " << failing;
        EXPECT_EQ(Hex(RunEncode({0x41, 0x42}).Output), "03 41 42") << "allocation " << failing;
    }
}

} // namespace
} // namespace lzhtest
