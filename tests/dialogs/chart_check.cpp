/*
 * Test helpers that build the expected chart independently and compare a drawn one pixel by pixel.
 * ExactBarHeights scales each count to the chart height using integer arithmetic only.
 * ChartMatches turns those heights into the expected black or sky colour of every pixel. It reads
 * the actual colours through a caller-supplied function, so images, saved files and screen grabs
 * are all checked the same way.
 */
#include "dialogs/chart_check.h"

#include <algorithm>
#include <cstdint>

namespace dialogs_test {

std::array<int, 256> ExactBarHeights(const dialogs::Histogram& counts)
{
    const std::uint64_t max = *std::max_element(counts.begin(), counts.end());
    std::array<int, 256> heights{};
    // An all-zero histogram gives all-zero heights, which also avoids dividing by zero.
    if (max == 0) return heights;
    for (int i = 0; i < 256; ++i) {
        const std::uint64_t scaled = std::uint64_t(counts[i]) * dialogs::kChartHeight;
        std::uint64_t h = scaled / max;
        // Rounds count*193/max to nearest with halves to even by comparing twice the remainder
        // with max. Count 2 of max 4 gives 386/4 = 96 rest 2; twice 2 is 4, which equals max, and
        // 96 is even, so it stays 96. Count 3 gives 144 rest 3; twice 3 is 6, which exceeds 4, so
        // it becomes 145.
        const std::uint64_t twiceRest = 2 * (scaled % max);
        if (twiceRest > max || (twiceRest == max && h % 2 == 1)) ++h;
        heights[i] = int(h);
    }
    return heights;
}

::testing::AssertionResult ChartMatches(const std::function<QRgb(int x, int y)>& pixel,
                                        const std::array<int, 256>& heights)
{
    const QRgb black = qRgb(0, 0, 0);
    const QRgb sky = dialogs::kChartBackground.rgb();
    int wrong = 0;
    auto result = ::testing::AssertionSuccess();
    for (int x = 0; x < dialogs::kChartWidth; ++x) {
        // x = 0 is level 0, and x = 1 and 2 are level 1. x = 511 gives 256, which has no bar and
        // so expects sky throughout.
        const int level = (x + 1) / 2;
        const int h = level < 256 ? heights[level] : 0;
        for (int y = 0; y < dialogs::kChartHeight; ++y) {
            const QRgb want = y >= dialogs::kChartHeight - h ? black : sky;
            // Forcing full alpha lets a reader that returns no alpha compare equal to the opaque
            // expected colours.
            const QRgb got = pixel(x, y) | 0xff000000u;
            if (got == want) continue;
            // Only the first five mismatches are described; the total count is appended at the
            // end.
            if (wrong++ == 0) result = ::testing::AssertionFailure();
            if (wrong <= 5)
                result << "(" << x << ", " << y << ") is #" << std::hex << (got & 0xffffff)
                       << ", expected #" << (want & 0xffffff) << std::dec << " (level " << level
                       << ", bar height " << h << "); ";
        }
    }
    if (wrong > 0) result << wrong << " pixels differ";
    return result;
}

}  // namespace dialogs_test
