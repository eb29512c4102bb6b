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

TEST(TickCount, DifferencesSurviveTheWrap)
{
    const std::uint32_t before = 0xFFFFFFF0u;
    const std::uint32_t after = 0x00000005u;
    EXPECT_EQ(std::uint32_t(after - before), 21u);
}

}  // namespace
