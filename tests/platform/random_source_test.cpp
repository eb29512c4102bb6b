#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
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

// A seeded run of many draws against the normal distribution's known
// figures: its mean and spread, and how much of it lies within one, two and
// three standard deviations. A uniform or triangular draw scaled to the same
// spread misses the shares; a forgotten scale or shift misses the moments.
TEST(RandomSource, StandardNormalDrawsHaveTheNormalDistributionsShape)
{
    platform::RandomSource random(2024);
    constexpr int kDraws = 200000;
    double sum = 0.0, squares = 0.0;
    int within1 = 0, within2 = 0, within3 = 0;
    for (int i = 0; i < kDraws; ++i) {
        const double z = random.StandardNormal();
        ASSERT_TRUE(std::isfinite(z));
        sum += z;
        squares += z * z;
        within1 += std::abs(z) < 1.0;
        within2 += std::abs(z) < 2.0;
        within3 += std::abs(z) < 3.0;
    }
    const double mean = sum / kDraws;
    const double deviation = std::sqrt(squares / kDraws - mean * mean);
    // Each bound is more than four standard errors of its figure wide.
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(deviation, 1.0, 0.008);
    EXPECT_NEAR(double(within1) / kDraws, 0.6827, 0.005);
    EXPECT_NEAR(double(within2) / kDraws, 0.9545, 0.002);
    EXPECT_NEAR(double(within3) / kDraws, 0.9973, 0.0006);
}

TEST(RandomSource, OneSeedRepeatsItsNormalAndUniformDrawsAndAnotherDoesNot)
{
    const auto draws = [](std::uint64_t seed) {
        platform::RandomSource random(seed);
        std::vector<double> out;
        for (int i = 0; i < 9; ++i) {
            out.push_back(random.StandardNormal());
            out.push_back(random.Range(0, 1000));
        }
        return out;
    };
    EXPECT_EQ(draws(7), draws(7));
    EXPECT_NE(draws(7), draws(8));
}

// A seed gives the draws the standard library's own Mersenne twister gives
// through its distributions, as it did when the source used that engine:
// a seeded test or noise pattern stays what it was. Long enough to cross
// many twists of the engine's state, from seeds at both ends.
TEST(RandomSource, DrawsWhatTheStandardTwisterDrawsThroughTheStandardDistributions)
{
    for (const std::uint64_t seed : {std::uint64_t(0), std::uint64_t(5489), ~std::uint64_t(0)}) {
        platform::RandomSource random(seed);
        std::mt19937_64 standard(seed);
        std::normal_distribution<double> normal;
        for (int i = 0; i < 20000; ++i) {
            const int b = 1 + i % 4000;
            ASSERT_EQ(random.Range(-7, b),
                      std::uniform_int_distribution<std::int64_t>(-7, b - 1)(standard))
                << "seed " << seed << ", draw " << i;
            if (i % 3 == 0) {
                ASSERT_EQ(random.StandardNormal(), normal(standard)) << "seed " << seed;
            }
            ASSERT_EQ(random.Range(INT_MIN, INT_MAX), std::uniform_int_distribution<std::int64_t>(
                                                          INT_MIN, std::int64_t(INT_MAX) - 1)(standard));
        }
    }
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
    generator.StandardNormal();               // leaves the second of a pair waiting
    platform::RandomSource copy = generator;  // the state it has reached
    const int next = copy.Range(0, 1 << 30);
    const double normal = copy.StandardNormal();
    EXPECT_EQ(platform::ProgramRandom().Range(0, 1 << 30), next);
    EXPECT_EQ(platform::ProgramRandom().StandardNormal(), normal);
}

}  // namespace
