/*
 * Tests RoundHalfEven and FloorExtended on long double values, including products of a double with
 * an integer, where the double's error in stating a decimal must decide the result.
 */
#include "platform/extended_math.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtendedMath, RoundsHalvesToEven)
{
    struct Case {
        long double x;
        std::int64_t expected;
    };
    // Exact halves go to the even neighbour (2.5 to 2, 255.5 to 256, -1.5 to -2); any value off
    // the half, such as 2.5000001, rounds to the nearer integer.
    for (const Case c : {Case{0.5L, 0},
                         {1.5L, 2},
                         {2.5L, 2},
                         {-0.5L, 0},
                         {-1.5L, -2},
                         {96.5L, 96},
                         {48.25L, 48},
                         {0.49999L, 0},
                         {2.5000001L, 3},
                         {255.5L, 256}})
        EXPECT_EQ(platform::RoundHalfEven(c.x), c.expected) << double(c.x);
}

TEST(ExtendedMath, ProductsKeepTheDoublesRepresentationError)
{
    // 0.35 as a double lies just below 0.35: 10 x 0.35 must round to 3.
    EXPECT_EQ(platform::RoundHalfEven(10 * static_cast<long double>(0.35)), 3);
    // 0.5 is exact in binary, so 5 × 0.5 is exactly 2.5 and goes to the even 2, while 7 × 0.5 is
    // 3.5 and goes to 4.
    EXPECT_EQ(platform::RoundHalfEven(5 * static_cast<long double>(0.5)), 2);
    EXPECT_EQ(platform::RoundHalfEven(7 * static_cast<long double>(0.5)), 4);
    // 0.3 lies just below 0.3: floor(10 x 0.3) is 2, not 3.
    EXPECT_EQ(platform::FloorExtended(10 * static_cast<long double>(0.3)), 2);
    EXPECT_EQ(platform::FloorExtended(100 * static_cast<long double>(0.5)), 50);
    // 28.35 dots per centimetre are 72 dots per inch.
    EXPECT_EQ(platform::RoundHalfEven(static_cast<long double>(2835 / 100.0) * 2.54L), 72);
}

TEST(ExtendedMath, FloorsNegativeValuesDownwards)
{
    // Flooring goes down, not toward zero: -0.5 gives -1, where truncation would give 0.
    EXPECT_EQ(platform::FloorExtended(-0.5L), -1);
    EXPECT_EQ(platform::FloorExtended(3.999L), 3);
}

}  // namespace
