#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <set>
#include <string>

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

TEST(RandomSource, TheWidestRangeNeitherOverflowsNorReachesItsUpperBound)
{
    // b - a does not fit an int here; UBSan reports arithmetic that tries.
    platform::RandomSource random(3);
    bool negative = false, positive = false;
    for (int i = 0; i < 1000; ++i) {
        const int r = random.Range(INT_MIN, INT_MAX);
        ASSERT_NE(r, INT_MAX);
        negative |= r < 0;
        positive |= r > 0;
    }
    EXPECT_TRUE(negative && positive);
}

std::string FirstDrawsOfOneRun()
{
    std::string out;
    if (FILE* run = popen(DIPBENCH_RANDOM_SEED_PROBE, "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, run)) out += buffer;
        EXPECT_EQ(pclose(run), 0);
    }
    return out;
}

TEST(ProgramRandom, EachRunOfTheProgramDrawsADifferentSequence)
{
    const std::string first = FirstDrawsOfOneRun();
    const std::string second = FirstDrawsOfOneRun();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
}

TEST(ProgramRandom, IsOneGeneratorThatGoesOnRatherThanStartingAgain)
{
    platform::RandomSource& generator = platform::ProgramRandom();
    EXPECT_EQ(&platform::ProgramRandom(), &generator);
    platform::RandomSource copy = generator;  // the state it has reached
    const int next = copy.Range(0, 1 << 30);
    EXPECT_EQ(platform::ProgramRandom().Range(0, 1 << 30), next);
}

}  // namespace
