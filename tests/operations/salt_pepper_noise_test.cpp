#include "operations/salt_pepper_noise.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using operations::DrawNoiseWrite;
using operations::NoiseCount;
using operations::NoiseWrite;

TEST(NoiseCount, FloorsTheExactProduct)
{
    struct Case {
        std::int64_t pixels;
        double density;
        std::int64_t count;
    };
    const Case cases[] = {
        {10, 0.3, 2},  // 0.3 is stored just below 0.3, so the product stays below 3
        {100, 0.5, 50},
        {100, 0.001, 0},
        {10, 1.0, 10},
        {24'000'000, 1.0, 24'000'000},
        {3'000'000'000LL, 1.0, 3'000'000'000LL},  // beyond a 32-bit count
        {7, 0.9999999, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoiseCount(c.pixels, c.density), c.count) << c.pixels << " x " << c.density;
}

TEST(DrawNoiseWrite, DrawsColumnThenRowThenColour)
{
    platform::RandomSource drawn(7);
    platform::RandomSource replay(7);
    for (int i = 0; i < 50; ++i) {
        const NoiseWrite write = DrawNoiseWrite(drawn, 13, 5);
        const int x = replay.Range(0, 13);
        const int y = replay.Range(0, 5);
        const int c = replay.Range(0, 2);
        ASSERT_EQ(write.x, unsigned(x));
        ASSERT_EQ(write.y, unsigned(y));
        ASSERT_EQ(write.white, c == 1);
    }
}

TEST(DrawNoiseWrite, CoversEveryPixelIncludingTheLastColumnAndRow)
{
    platform::RandomSource random(2024);
    std::set<std::pair<unsigned, unsigned>> positions;
    std::set<bool> colours;
    for (int i = 0; i < 600; ++i) {
        const NoiseWrite write = DrawNoiseWrite(random, 3, 2);
        ASSERT_LT(write.x, 3u);
        ASSERT_LT(write.y, 2u);
        positions.insert({write.x, write.y});
        colours.insert(write.white);
    }
    EXPECT_EQ(positions.size(), 6u);
    EXPECT_EQ(colours.size(), 2u);
}

TEST(DrawNoiseWrite, OnePixelWideOrHighImagesStayOnTheirOnlyColumnOrRow)
{
    platform::RandomSource random(5);
    std::set<unsigned> rows;
    std::set<unsigned> columns;
    for (int i = 0; i < 200; ++i) {
        const NoiseWrite tall = DrawNoiseWrite(random, 1, 4);
        ASSERT_EQ(tall.x, 0u);
        rows.insert(tall.y);
        const NoiseWrite wide = DrawNoiseWrite(random, 4, 1);
        ASSERT_EQ(wide.y, 0u);
        columns.insert(wide.x);
    }
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(columns.size(), 4u);
}

}  // namespace
