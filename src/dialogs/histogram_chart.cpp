#include "dialogs/histogram_chart.h"

#include "platform/extended_math.h"

#include <QPainter>
#include <QPen>

namespace dialogs {

std::int64_t HistogramScale(const Histogram& counts)
{
    std::int64_t scale = -1;
    for (const std::uint32_t count : counts)
        if (static_cast<std::int64_t>(count) > scale) scale = count;
    return scale;
}

int BarHeight(std::uint32_t count, std::int64_t scale, int height)
{
    if (scale <= 0) return 0;
    const long double share = static_cast<long double>(count) / static_cast<long double>(scale);
    return static_cast<int>(platform::RoundHalfEven(share * height));
}

int GreyLevelAt(int x)
{
    return static_cast<int>(platform::RoundHalfEven(static_cast<long double>(x) / 2.0L));
}

QString GreyLevelHint(int x)
{
    return QStringLiteral("当前灰度：") + QString::number(GreyLevelAt(x));
}

void DrawHistogramChart(QPainter& painter, const Histogram& counts)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(0, 0, kChartWidth, kChartHeight, kChartBackground);

    // The pen is as wide as one grey level's share of the chart. Flat caps
    // keep a bar exactly as tall as its count says: a square or round cap
    // would add a pixel at the top and paint zero-height bars as dots.
    const int penWidth = static_cast<int>(platform::RoundHalfEven(kChartWidth / 256.0L));
    painter.setPen(QPen(Qt::black, penWidth, Qt::SolidLine, Qt::FlatCap));

    const std::int64_t scale = HistogramScale(counts);
    for (int level = 0; level < 256; ++level) {
        const int h = BarHeight(counts[level], scale);
        if (h == 0) continue;
        const int x = 2 * level;
        painter.drawLine(x, kChartHeight, x, kChartHeight - h);
    }
    painter.restore();
}

}  // namespace dialogs
