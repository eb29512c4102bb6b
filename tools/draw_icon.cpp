// Draws the program's icon, a 128 x 128 picture with alpha: a blue tile
// holding a landscape photo with a grey-level histogram in front of it.
// Its output is committed as resources/icons/dipbench.png; run it again
// only to change the design:
//   dipbench_draw_icon resources/icons/dipbench.png
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

// Paints the blue background tile, inset 4 pixels on every side of the 128-pixel canvas, with a
// gradient darkening toward the bottom.
void DrawTile(QPainter& painter)
{
    QLinearGradient blue(0, 0, 0, 128);
    blue.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    blue.setColorAt(1, QColor(0x1B, 0x3F, 0x8B));
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
}

void DrawPhoto(QPainter& painter)
{
    const QRectF frame(18, 18, 80, 64);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 240));
    painter.drawRoundedRect(frame, 5, 5);

    // The scene is inset 5 pixels inside the white frame, so it spans 70 x 54 starting at (23,
    // 23); the sun and hills are placed relative to it.
    const QRectF view = frame.adjusted(5, 5, -5, -5);
    QLinearGradient sky(0, view.top(), 0, view.bottom());
    sky.setColorAt(0, QColor(0x9F, 0xD8, 0xF5));
    sky.setColorAt(1, QColor(0xE6, 0xF6, 0xFF));
    painter.setBrush(sky);
    painter.drawRect(view);

    painter.setBrush(QColor(0xFF, 0xC8, 0x3D));
    painter.drawEllipse(QPointF(view.right() - 14, view.top() + 12), 7, 7);

    // The outline rises from the bottom-left corner to a peak, dips, climbs a second peak and
    // falls to the bottom-right corner; closeSubpath closes it along the bottom.
    QPainterPath hills;
    hills.moveTo(view.left(), view.bottom());
    hills.lineTo(view.left() + 22, view.top() + 22);
    hills.lineTo(view.left() + 36, view.top() + 36);
    hills.lineTo(view.left() + 50, view.top() + 18);
    hills.lineTo(view.right(), view.bottom());
    hills.closeSubpath();
    painter.setBrush(QColor(0x3C, 0xA0, 0x5A));
    painter.drawPath(hills);
}

// Drawn last so its panel overlaps the lower right of the photo, which ends at (98, 82).
void DrawHistogram(QPainter& painter)
{
    const QRectF panel(56, 62, 60, 52);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x1C, 0x33, 230));
    painter.drawRoundedRect(panel, 7, 7);

    // A two-humped histogram: the kind Otsu's method splits.
    const int bars = 10;
    // Leaves 6 pixels of margin on each side: (60 - 12) / 10 gives 4.8 pixels per bar.
    const double width = (panel.width() - 12) / bars;
    for (int i = 0; i < bars; ++i) {
        // x is the bar's centre in 0..1. For bar 2, x = 0.25 gives level ≈ 0.98, about 37 of the
        // 38 usable pixels, so no bar leaves the panel.
        const double x = (i + 0.5) / bars;
        const double level = 0.9 * std::exp(-std::pow((x - 0.25) / 0.13, 2)) +
                             0.7 * std::exp(-std::pow((x - 0.72) / 0.15, 2)) + 0.08;
        const double height = level * (panel.height() - 14);
        // The first five bars use the darker colour, one per hump.
        painter.setBrush(i < 5 ? QColor(0xFF, 0x9F, 0x1C) : QColor(0xFF, 0xD1, 0x66));
        painter.drawRect(
            QRectF(panel.left() + 6 + i * width, panel.bottom() - 7 - height, width - 1.5, height));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        // The painter is scoped so it finishes before the image is converted and saved.
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        DrawTile(painter);
        DrawPhoto(painter);
        DrawHistogram(painter);
    }
    return icon.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0
                                                                                                    : 1;
}
