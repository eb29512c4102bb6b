#include "platform/tick_count.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(TickCount, MeasuresElapsedMilliseconds)
{
    const std::uint32_t t0 = platform::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t elapsed = platform::GetTickCount() - t0;
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 5000u);
}

// A clock just short of 2^32 ms, then past it: the count wraps to a small
// number and the difference still gives the time between the two reads.
std::uint64_t clockReads = 0;
std::uint64_t ClockAcrossTheWrap()
{
    const std::uint64_t readings[] = {0xFFFF'FFF0ull, 0x1'0000'0005ull};
    return readings[clockReads++ % 2];
}

TEST(TickCount, DifferencesSurviveTheWrap)
{
    clockReads = 0;
    platform::SetTickClock(ClockAcrossTheWrap);
    const std::uint32_t before = platform::GetTickCount();
    const std::uint32_t after = platform::GetTickCount();
    platform::SetTickClock(nullptr);

    EXPECT_EQ(before, 0xFFFF'FFF0u);
    EXPECT_EQ(after, 5u);
    EXPECT_EQ(std::uint32_t(after - before), 21u);
}

}  // namespace
