/*
 * Checks that NoiseCount floors pixels times density into a 64-bit count, and that DrawNoiseWrite
 * draws a column, then a row, then a colour from the random source it is given. ScriptedRandom
 * replays fixed answers and records the bounds it is asked for, so the order and bounds of the
 * draws can be checked. The real platform::RandomSource then shows that every pixel and both
 * colours can be reached.
 */
#include "operations/salt_pepper_noise.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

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
    // Worked: 7 x 0.9999999 is 6.9999993, which floors to 6; 3,000,000,000 needs a 64-bit count.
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

// Answers Range from a script and notes the bounds it was asked for.
struct ScriptedRandom {
    int Range(int a, int b)
    {
        bounds.emplace_back(a, b);
        // at() throws once the script runs out, so an unexpected extra draw fails the test instead
        // of reading past the answers.
        return answers.at(bounds.size() - 1);
    }
    std::vector<int> answers;
    std::vector<std::pair<int, int>> bounds;
};

TEST(DrawNoiseWrite, DrawsColumnThenRowThenColour)
{
    // Traced: 12, 0, 1 gives the last column of width 13, row 0 and white; 0, 4, 0 gives column 0,
    // the last row of height 5 and black, with upper bounds 13, 5 and 2 asked each time.
    ScriptedRandom random{{12, 0, 1, 0, 4, 0}, {}};
    const NoiseWrite first = DrawNoiseWrite(random, 13, 5);
    const NoiseWrite second = DrawNoiseWrite(random, 13, 5);
    EXPECT_EQ(first.x, 12u);
    EXPECT_EQ(first.y, 0u);
    EXPECT_TRUE(first.white);
    EXPECT_EQ(second.x, 0u);
    EXPECT_EQ(second.y, 4u);
    EXPECT_FALSE(second.white);
    const std::vector<std::pair<int, int>> bounds = {{0, 13}, {0, 5}, {0, 2}, {0, 13}, {0, 5}, {0, 2}};
    EXPECT_EQ(random.bounds, bounds);
}

TEST(DrawNoiseWrite, ReachesEveryPixelIncludingTheLastColumnAndTheTopRow)
{
    struct Shape {
        unsigned width, height;
    };
    // The fixed seed makes the 600 draws the same on each run; the single-column and single-row
    // shapes check that neither axis collapses.
    for (const Shape shape : {Shape{3, 2}, Shape{1, 4}, Shape{4, 1}}) {
        platform::RandomSource random(2024);
        std::set<std::pair<unsigned, unsigned>> positions;
        std::set<bool> colours;
        for (int i = 0; i < 600; ++i) {
            const NoiseWrite write = DrawNoiseWrite(random, shape.width, shape.height);
            ASSERT_LT(write.x, shape.width);
            ASSERT_LT(write.y, shape.height);
            positions.insert({write.x, write.y});
            colours.insert(write.white);
        }
        EXPECT_EQ(positions.size(), shape.width * shape.height) << shape.width << "x" << shape.height;
        EXPECT_EQ(colours.size(), 2u);
    }
}

}  // namespace
