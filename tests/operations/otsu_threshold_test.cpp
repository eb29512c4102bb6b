#include "operations/otsu_threshold.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace {

using Histogram = std::array<std::uint32_t, 256>;

Histogram With(std::initializer_list<std::pair<int, std::uint32_t>> counts)
{
    Histogram h{};
    for (auto [level, count] : counts) h[level] = count;
    return h;
}

Histogram Uniform()
{
    Histogram h;
    h.fill(4);
    return h;
}

struct OtsuCase {
    std::string name;
    Histogram histogram;
    int threshold;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const OtsuCase& c, std::ostream* os)
{
    *os << c.name;
}

class OtsuThresholdCases : public testing::TestWithParam<OtsuCase> {};

TEST_P(OtsuThresholdCases, ChoosesTheExpectedLevel)
{
    EXPECT_EQ(operations::OtsuThreshold(GetParam().histogram), GetParam().threshold);
}

INSTANTIATE_TEST_SUITE_P(
    Histograms, OtsuThresholdCases,
    testing::Values(
        // Nothing captured yet: every variance is zero and the first candidate stays.
        OtsuCase{"AllZero", Histogram{}, 1}, OtsuCase{"OneLevel", With({{100, 500}}), 1},
        OtsuCase{"OneLevelAtTop", With({{255, 7}}), 1},
        // Two levels a < b tie for every t in a+1 … b; the lowest wins.
        OtsuCase{"BlackAndWhite", With({{0, 30}, {255, 70}}), 1},
        OtsuCase{"AdjacentLevels", With({{30, 5}, {31, 9}}), 31},
        OtsuCase{"TwoLevelsOfFifty", With({{10, 50}, {200, 50}}), 11},
        OtsuCase{"TwoUnevenLevels", With({{60, 1}, {90, 999}}), 61},
        // Splits {10}|{110,210} and {10,110}|{210} have the same variance.
        OtsuCase{"NonAdjacentTieTakesLowest", With({{10, 8}, {110, 8}, {210, 8}}), 11},
        // A heavier middle class pulls the best split next to the lone top level.
        OtsuCase{"ThreeLevelsUnequal", With({{10, 1}, {110, 8}, {210, 8}}), 111},
        // Symmetric flat histogram: the split through the middle.
        OtsuCase{"Uniform", Uniform(), 128},
        // Counts near the 32-bit limit keep exact sums.
        OtsuCase{"HugeCounts", With({{20, 0xFFFFFFFFu}, {220, 0xFFFFFFFFu}}), 21}),
    [](const testing::TestParamInfo<OtsuCase>& info) { return info.param.name; });

}  // namespace
