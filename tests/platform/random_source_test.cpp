#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(RandomSource, StaysWithinTheHalfOpenRangeAndReachesBothEnds)
{
    platform::RandomSource random(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int r = random.Range(3, 7);
        ASSERT_GE(r, 3);
        ASSERT_LT(r, 7);
        seen.insert(r);
    }
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6}));
}

TEST(RandomSource, EmptyRangeGivesItsLowerBound)
{
    platform::RandomSource random(1);
    EXPECT_EQ(random.Range(5, 5), 5);
    EXPECT_EQ(random.Range(5, 2), 5);
}

TEST(RandomSource, SameSeedSameSequenceOtherSeedOtherSequence)
{
    platform::RandomSource a(7), b(7), c(8);
    std::vector<int> sa, sb, sc;
    for (int i = 0; i < 32; ++i) {
        sa.push_back(a.Range(0, 1000));
        sb.push_back(b.Range(0, 1000));
        sc.push_back(c.Range(0, 1000));
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
}

}  // namespace
