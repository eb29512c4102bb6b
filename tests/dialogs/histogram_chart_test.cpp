/*
 * Unit tests of the chart's helpers and its painting: the scale taken from the largest count, the
 * rounded bar height, and the grey level and tooltip text under a pointer column. They also check
 * the pixels DrawHistogramChart leaves on an image, compared with heights computed independently
 * by ExactBarHeights.
 */
#include "dialogs/chart_check.h"
#include "dialogs/histogram_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <limits>

namespace {

using dialogs::Histogram;

TEST(HistogramChart, ScaleIsTheLargestCountWidenedBeforeComparing)
{
    const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        Histogram counts;
        std::int64_t scale;
    } cases[] = {
        {Histogram{}, 0},
        {[] {
             Histogram h{};
             h[0] = 3;
             h[255] = 7;
             h[9] = 5;
             return h;
         }(),
         7},
        // A count above INT32_MAX must not read as negative.
        {[&] {
             Histogram h{};
             h[128] = top;
             h[3] = 1;
             return h;
         }(),
         std::int64_t(top)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialogs::HistogramScale(c.counts), c.scale);
    }
}

TEST(HistogramChart, BarHeightRoundsTheShareOfTheChartHalvesToEven)
{
    const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::uint32_t count;
        std::int64_t scale;
        int height;
    } cases[] = {
        {5, 5, 193},  // the largest count reaches the top edge
        {0, 5, 0},
        {2, 4, 96},   // 96.5 goes to the even neighbour
        {1, 4, 48},   // 48.25
        {3, 4, 145},  // 144.75
        {5, 8, 121},  // 120.625
        {3, 8, 72},   // 72.375
        {top, std::int64_t(top), 193},
        {1, std::int64_t(top), 0},
        {7, 0, 0},  // no scale: no bars
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::BarHeight(c.count, c.scale), c.height) << c.count << " of " << c.scale;
}

TEST(HistogramChart, TooltipNamesTheNearestLevelHalvesToEven)
{
    const struct {
        int x;
        int level;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}, {7, 4}, {510, 255}, {511, 256}};
    // Column x names the level nearest x/2, with halves to even. x = 3 is 1.5 and gives 2, x = 5
    // is 2.5 and also gives 2, and x = 511 names level 256, one beyond the last bar.
    for (const auto& c : cases) {
        EXPECT_EQ(dialogs::GreyLevelAt(c.x), c.level) << "x = " << c.x;
        // The hint is the fixed prefix followed by the plain level number.
        EXPECT_EQ(dialogs::GreyLevelHint(c.x), QStringLiteral("当前灰度：") + QString::number(c.level));
    }
}

QImage Draw(const Histogram& counts)
{
    QImage image(dialogs::kChartWidth, dialogs::kChartHeight, QImage::Format_RGB32);
    image.fill(Qt::red);  // anything the chart leaves unpainted shows up
    QPainter painter(&image);
    dialogs::DrawHistogramChart(painter, counts);
    return image;
}

TEST(HistogramChart, DrawsBlackBarsOnSkyBlueFromTheBottomEdge)
{
    Histogram counts{};
    counts[0] = 4;    // 193, at the left edge: only one column is inside
    counts[1] = 2;    // 96
    counts[2] = 1;    // 48
    counts[100] = 3;  // 145
    counts[255] = 4;  // 193, at the right: the last column stays clear
    const QImage image = Draw(counts);
    // Expected heights come from exact integer rounding rather than the chart's own code, so a
    // drawing mistake cannot hide in both.
    const std::array<int, 256> heights = dialogs_test::ExactBarHeights(counts);
    // 2 of 4 is 96.5, which goes to the even 96; 3 of 4 is 144.75, which gives 145.
    EXPECT_EQ(heights[1], 96);
    EXPECT_EQ(heights[100], 145);
    EXPECT_TRUE(dialogs_test::ChartMatches([&](int x, int y) { return image.pixel(x, y); }, heights));
}

TEST(HistogramChart, AllZeroCountsDrawOnlyTheBackground)
{
    const QImage image = Draw(Histogram{});
    // Empty heights mean every column expects sky blue, so any bar or leftover red fails.
    EXPECT_TRUE(dialogs_test::ChartMatches([&](int x, int y) { return image.pixel(x, y); }, {}));
}

}  // namespace
