// The image view on a screen scaled by 2 (QT_SCALE_FACTOR=2, set by CTest):
// the fit is made in logical pixels, but every device pixel shows its own
// sample of the image.
#include "shell/image_view.h"

#include "document/free_win_bitmap.h"
#include "support/test_images.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ImageViewHiDpi, OnePixelStripesReachTheScreenOneDevicePixelEach)
{
    TFreeWinBitmap bitmap;
    // 1-pixel stripes: columns alternate black and white, so do rows of the
    // second image.
    const struct {
        const char* name;
        bool columns;
    } cases[] = {{"columns", true}, {"rows", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bitmap.Replace(test_support::MakeGrey8(240, 160, [&](unsigned x, unsigned y) {
            return std::uint8_t(((c.columns ? x : y) % 2) ? 255 : 0);
        })));
        ImageView view(bitmap);
        view.resize(120, 80);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_EQ(view.devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";

        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(240, 160));
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const int level = ((c.columns ? x : y) % 2) ? 255 : 0;
                wrong += shown.pixel(x, y) != qRgb(level, level, level);
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
