#pragma once

#include "dialogs/histogram_chart.h"

#include <gtest/gtest.h>

#include <QRgb>

#include <array>
#include <functional>

namespace dialogs_test {

// Bar heights worked out with exact integer arithmetic (the nearest
// integer to count * 193 / max, halves to even), independently of the
// floating-point route the chart takes.
std::array<int, 256> ExactBarHeights(const dialogs::Histogram& counts);

// Checks every pixel of a 512 x 193 chart: black where a bar stands, sky
// blue elsewhere. A bar two pixels wide is centred on x = 2i, so column x
// belongs to level (x + 1) / 2 and the last column to none. `pixel` reads
// the colour at top-down (x, y).
::testing::AssertionResult ChartMatches(const std::function<QRgb(int x, int y)>& pixel,
                                        const std::array<int, 256>& heights);

}  // namespace dialogs_test
