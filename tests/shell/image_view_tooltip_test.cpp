// The pixel read-out of the real view, offscreen. Built twice: into
// shell_tests (one device pixel per logical pixel) and into
// shell_hidpi_tests (QT_SCALE_FACTOR=2, four device pixels per logical one).
// The read-out is checked against the picture the view actually painted,
// device pixel by device pixel, not against the mapping it uses.
#include "shell/image_view.h"

#include "document/free_win_bitmap.h"
#include "shell/form_paint.h"
#include "support/test_images.h"

#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using test_support::Rgb;

struct Shown {
    QString text;  // what the read-out says
    int x, y;      // the pixel it names
    QRgb colour;   // and that pixel's colour as the read-out gives it
};

// Reads "(x, y)  R r  G g  B b" or "(x, y)  灰度 v"; nullopt for anything else.
std::optional<Shown> Parse(const QString& text)
{
    static const QRegularExpression colour(
        QStringLiteral(R"(^\((\d+), (\d+)\)  R (\d+)  G (\d+)  B (\d+)$)"));
    static const QRegularExpression grey(QStringLiteral(R"(^\((\d+), (\d+)\)  灰度 (\d+)$)"));
    if (const auto m = colour.match(text); m.hasMatch())
        return Shown{text, m.captured(1).toInt(), m.captured(2).toInt(),
                     qRgb(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt())};
    if (const auto m = grey.match(text); m.hasMatch()) {
        const int level = m.captured(3).toInt();
        return Shown{text, m.captured(1).toInt(), m.captured(2).toInt(), qRgb(level, level, level)};
    }
    return std::nullopt;
}

struct ViewCase {
    const char* name;
    unsigned width, height;
    bool grey;
    std::function<QRgb(unsigned x, unsigned y)> colour;  // distinct for every pixel
    QSize view;
};

const ViewCase kCases[] = {
    {"colour enlarged", 7, 5, false,
     [](unsigned x, unsigned y) { return qRgb(x * 30 + 10, y * 40 + 20, 200); }, QSize(31, 19)},
    {"colour shrunk", 40, 12, false,
     [](unsigned x, unsigned y) { return qRgb(x * 6 + 3, y * 20 + 5, 200); }, QSize(23, 17)},
    {"grey enlarged", 9, 6, true,
     [](unsigned x, unsigned y) {
         const int level = int(x * 20 + y + 1);
         return qRgb(level, level, level);
     },
     QSize(20, 30)},
};

pixels::BitmapPtr Make(const ViewCase& c)
{
    if (c.grey)
        return test_support::MakeGrey8(c.width, c.height, [&](unsigned x, unsigned y) {
            return std::uint8_t(qRed(c.colour(x, y)));
        });
    return test_support::MakeColour(c.width, c.height, 24, [&](unsigned x, unsigned y) {
        const QRgb v = c.colour(x, y);
        return Rgb(std::uint8_t(qRed(v)), std::uint8_t(qGreen(v)), std::uint8_t(qBlue(v)));
    });
}

// Every device pixel of the painted view: over the image, the read-out names
// a pixel whose own colour is the one painted there; over the window colour
// around it, there is none.
TEST(ImageViewReadout, NamesExactlyThePixelPaintedUnderEveryDevicePixel)
{
    for (const ViewCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TFreeWinBitmap bitmap;
        ASSERT_TRUE(bitmap.Replace(Make(c)));
        ImageView view(bitmap);
        view.resize(c.view);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const qreal ratio = view.devicePixelRatio();
        // Make sure each build runs at the ratio it is meant for.
        ASSERT_EQ(ratio, qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0);
        const QImage painted = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(painted.size(), c.view * ratio);

        int over = 0, around = 0;
        for (int dy = 0; dy < painted.height(); ++dy)
            for (int dx = 0; dx < painted.width(); ++dx) {
                const QPointF point((dx + 0.5) / ratio, (dy + 0.5) / ratio);
                const QString text = view.ReadoutAt(point);
                const QRgb there = painted.pixel(dx, dy);
                if (there == kWindowColour.rgb()) {
                    ASSERT_TRUE(text.isEmpty()) << dx << "," << dy << ": " << text.toStdString();
                    ++around;
                    continue;
                }
                const std::optional<Shown> shown = Parse(text);
                ASSERT_TRUE(shown) << dx << "," << dy << ": \"" << text.toStdString() << "\"";
                ASSERT_TRUE(shown->x >= 0 && shown->x < int(c.width) && shown->y >= 0 &&
                            shown->y < int(c.height))
                    << text.toStdString();
                ASSERT_EQ(shown->colour, c.colour(unsigned(shown->x), unsigned(shown->y)))
                    << text.toStdString();
                ASSERT_EQ(shown->colour, there)
                    << "device pixel " << dx << "," << dy << ": " << text.toStdString();
                ++over;
            }
        EXPECT_GT(over, 0);
        EXPECT_GT(around, 0);
    }
}

// The tooltip itself: hovering shows the read-out of the device pixel under
// the pointer, and moving on updates it.
TEST(ImageViewReadout, TheTooltipShowsTheReadoutOfThePointersDevicePixel)
{
    TFreeWinBitmap bitmap;
    ASSERT_TRUE(bitmap.Replace(test_support::MakeColour(30, 30, 24, [](unsigned x, unsigned y) {
        return Rgb(std::uint8_t(x * 8), std::uint8_t(y * 8), 77);
    })));
    ImageView view(bitmap);
    view.resize(20, 20);  // shrunk: neighbouring device pixels show different pixels
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.grab();

    const auto hover = [&](QPointF point) {
        const QPointF global = view.mapToGlobal(point);
        QMouseEvent move(QEvent::MouseMove, point, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QHelpEvent help(QEvent::ToolTip, point.toPoint(), global.toPoint());
        QCoreApplication::sendEvent(&view, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The last quarter of a logical pixel is its second device pixel on a
    // screen scaled by 2.
    for (const QPointF point : {QPointF(5.25, 7.25), QPointF(5.75, 7.75), QPointF(12.8, 3.1)}) {
        const QString expected = view.ReadoutAt(point);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(hover(point), expected);
    }
    // Moving with the tooltip up updates it at once.
    hover(QPointF(2.2, 2.2));
    QMouseEvent move(QEvent::MouseMove, QPointF(17.6, 9.6), view.mapToGlobal(QPointF(17.6, 9.6)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    EXPECT_EQ(QToolTip::text(), view.ReadoutAt(QPointF(17.6, 9.6)));
    QToolTip::hideText();
}

TEST(ImageViewReadout, SaysNothingBeforeThePaintThatShowsANewImage)
{
    TFreeWinBitmap bitmap;
    ASSERT_TRUE(bitmap.Replace(
        test_support::MakeGrey8(4, 4, [](unsigned x, unsigned) { return std::uint8_t(x); })));
    ImageView view(bitmap);
    view.resize(40, 40);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.grab();
    EXPECT_EQ(view.ReadoutAt(QPointF(15.5, 5.5)), QStringLiteral("(1, 0)  灰度 1"));

    // A new image of another shape: until it is painted, the old fit would
    // name pixels that are not on screen.
    ASSERT_TRUE(bitmap.Replace(
        test_support::MakeGrey8(8, 2, [](unsigned x, unsigned) { return std::uint8_t(x); })));
    EXPECT_TRUE(view.ReadoutAt(QPointF(15.5, 5.5)).isEmpty());
    view.grab();
    EXPECT_TRUE(view.ReadoutAt(QPointF(15.5, 5.5)).isEmpty());  // above the letterboxed image
    EXPECT_EQ(view.ReadoutAt(QPointF(15.5, 15.5)), QStringLiteral("(3, 0)  灰度 3"));

    bitmap.Clear();
    view.grab();
    EXPECT_TRUE(view.ReadoutAt(QPointF(15.5, 15.5)).isEmpty());
}

}  // namespace
