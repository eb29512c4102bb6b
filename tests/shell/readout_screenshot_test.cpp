// The pixel read-out on a real X display: the pointer moved by the server,
// the tooltip raised by Qt's own hover timing. Leaves a screenshot of each
// case in the build tree (readout_<case>.png) for a person to look at.
#include "shell/image_view.h"

#include "document/free_win_bitmap.h"
#include "support/test_images.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReadoutScreenshot, HoveringTheImageShowsTheValueUnderThePointer)
{
    const struct {
        const char* name;
        pixels::BitmapPtr (*make)();
        QPoint pointer;  // in the view
        QString expected;
    } cases[] = {
        {"colour",
         [] {
             return test_support::MakeColour(8, 6, 24, [](unsigned x, unsigned y) {
                 return test_support::Rgb(std::uint8_t(x * 32), std::uint8_t(y * 50), 180);
             });
         },
         // 8 x 6 in 400 x 300: about 50 view pixels per image pixel.
         QPoint(125, 75), QStringLiteral("(2, 1)  R 64  G 50  B 180")},
        {"grey",
         [] {
             return test_support::MakeGrey8(
                 8, 6, [](unsigned x, unsigned y) { return std::uint8_t(x * 30 + y * 5); });
         },
         QPoint(375, 275), QStringLiteral("(7, 5)  灰度 235")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFreeWinBitmap bitmap;
        ASSERT_TRUE(bitmap.Replace(c.make()));
        ImageView view(bitmap);
        view.resize(400, 300);
        view.move(40, 40);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(200);

        QCursor::setPos(view.mapToGlobal(c.pointer));
        for (int waited = 0; waited < 5000 && !QToolTip::isVisible(); waited += 50) QTest::qWait(50);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), c.expected);
        QTest::qWait(300);  // the tooltip fades in on some styles
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 640, 480);
        EXPECT_TRUE(screen.save(QStringLiteral(DIPBENCH_SCREENSHOT_DIR "/readout_%1.png").arg(c.name)));

        // Off the image (there is no letterbox here, so off the view).
        QCursor::setPos(view.mapToGlobal(QPoint(450, 150)));
        QToolTip::hideText();
        for (int waited = 0; waited < 2000 && QToolTip::isVisible(); waited += 50) QTest::qWait(50);
    }
}

}  // namespace
