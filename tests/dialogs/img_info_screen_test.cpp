// Runs on a real X display (tests/support/run_under_xvfb.sh, with
// "-platform xcb" since the shared test main defaults to offscreen): shows the
// dialog for a photograph and checks the chart as it reached the screen.
// With DIPBENCH_SCREENSHOT=file.png it also keeps the picture of the whole
// dialog for a look by eye (try QT_SCALE_FACTOR=2 as well).
#include "dialogs/chart_check.h"
#include "dialogs/img_info.h"

#include "document/common.h"
#include "document/free_bitmap.h"
#include "document/freeimage_library.h"
#include "support/in_process_decoding.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>

namespace {

bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

TEST(ImgInfoScreen, DialogShowsTheChartOfAPhotographOnScreen)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen"))
        << "needs a real display: run under run_under_xvfb.sh";
    document::EnsureFreeImage();
    const test_support::InProcessDecoding decoding;
    TFreeBitmap bitmap;
    ASSERT_EQ(bitmap.Load(DIPBENCH_TEST_DATA_DIR "/landscape.png", 0), document::LoadStatus::kLoaded);
    ImgHistValid = bitmap.GetHistogram(ImgHist.data(), FICC_BLACK);
    GetImgInfo(bitmap);
    ASSERT_TRUE(CanShowImageInfo(bitmap));

    TFrm_ImgInfo dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return dialog.windowHandle()->isExposed(); }));
    // Let the first paint reach the server before grabbing.
    WaitUntil([clock = QElapsedTimer()]() mutable {
        if (!clock.isValid()) clock.start();
        return clock.elapsed() > 300;
    });

    QScreen* screen = dialog.screen();
    const QPixmap shot = screen->grabWindow(0);
    const QImage image = shot.toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QPoint chartAt = dialog.pbHist->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    const auto pixel = [&](int x, int y) {
        return image.pixel(int(std::lround((chartAt.x() + x) * ratio)),
                           int(std::lround((chartAt.y() + y) * ratio)));
    };
    EXPECT_TRUE(dialogs_test::ChartMatches(pixel, dialogs_test::ExactBarHeights(ImgHist)));
    EXPECT_EQ(dialog.lvImgInfo->topLevelItemCount(), 3);

    if (const char* keep = std::getenv("DIPBENCH_SCREENSHOT")) {
        const QRect frame = dialog.frameGeometry().translated(-screen->geometry().topLeft());
        const QRect device(QPoint(int(frame.x() * ratio), int(frame.y() * ratio)), frame.size() * ratio);
        image.copy(device).save(QString::fromLocal8Bit(keep));
    }
    dialog.hide();
}

}  // namespace
