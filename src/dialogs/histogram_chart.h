#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>

class QPainter;

// The grey-level histogram chart of the information dialog: 256 vertical
// bars, two pixels apart, rising from the bottom edge of a 512 x 193 area.
namespace dialogs {

using Histogram = std::array<std::uint32_t, 256>;

inline constexpr int kChartWidth = 512;
inline constexpr int kChartHeight = 193;
inline const QColor kChartBackground{166, 202, 240};  // sky blue

// The largest count (0 when every count is 0); bars are scaled to it.
std::int64_t HistogramScale(const Histogram& counts);

// Height in pixels of the bar for `count`: Round(count / scale * height),
// the quotient taken first, in extended precision, halves to even. With a
// scale of 0 there is nothing to compare against and every bar is 0.
int BarHeight(std::uint32_t count, std::int64_t scale, int height = kChartHeight);

// The grey level under the pointer at `x` pixels from the chart's left edge:
// Round(x / 2), halves to even.
int GreyLevelAt(int x);

// The chart's tooltip for the pointer at `x`.
QString GreyLevelHint(int x);

// Draws the whole chart into the rectangle (0, 0)-(kChartWidth,
// kChartHeight) of `painter`'s device: background, then one black bar per
// grey level.
void DrawHistogramChart(QPainter& painter, const Histogram& counts);

}  // namespace dialogs
