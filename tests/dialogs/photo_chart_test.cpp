#include "dialogs/chart_check.h"
#include "dialogs/img_info.h"

#include "document/common.h"
#include "document/free_bitmap.h"
#include "document/freeimage_library.h"
#include "support/in_process_decoding.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

std::string Fixture(const char* name)
{
    const char* dir = std::getenv("DIPBENCH_TEST_DATA");
    return std::string(dir != nullptr ? dir : DIPBENCH_TEST_DATA_DIR) + "/" + name;
}

// The grey-level histogram read through Qt's own PNG decoder. A colour
// pixel's grey level is its Rec. 709 luma rounded to nearest, which is what
// the library's black channel counts.
dialogs::Histogram GreyHistogram(const QImage& photo)
{
    dialogs::Histogram counts{};
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const float luma = 0.2126F * float(qRed(line[x])) + 0.7152F * float(qGreen(line[x])) +
                               0.0722F * float(qBlue(line[x]));
            ++counts[static_cast<unsigned>(luma + 0.5F)];
        }
    }
    return counts;
}

// Opens a photograph the way the open command captures its facts, shows the
// dialog and exports the chart: the picture must be the chart of the
// photograph's histogram as counted independently here.
TEST(ImgInfoPhoto, ChartOfAPhotographMatchesItsIndependentHistogram)
{
    const auto saved = std::make_tuple(ImgHist, ImgHistValid, ImgBpp, ImgResX, ImgResY);
    document::EnsureFreeImage();
    const std::string path = Fixture("landscape.png");
    const test_support::InProcessDecoding decoding;
    TFreeBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path, 0), document::LoadStatus::kLoaded) << path;
    ImgHistValid = bitmap.GetHistogram(ImgHist.data(), FICC_BLACK);
    GetImgInfo(bitmap);

    const QImage photo(QString::fromStdString(path));
    ASSERT_FALSE(photo.isNull());
    const dialogs::Histogram expected = GreyHistogram(photo);
    EXPECT_EQ(std::accumulate(expected.begin(), expected.end(), 0LL),
              static_cast<long long>(photo.width()) * photo.height());
    // A photograph, not a test card: most grey levels are in use.
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](auto n) { return n > 0; }), 150);
    EXPECT_EQ(ImgHist, expected);
    ASSERT_TRUE(CanShowImageInfo(bitmap));

    test_support::RecordingDialogs user;
    TFrm_ImgInfo dialog(nullptr, &user);
    test_support::TempDir dir;
    const std::string chart = dir.File("landscape-histogram.bmp");
    user.AnswerFileDialog(QString::fromStdString(chart));
    dialog.show();
    ASSERT_EQ(dialog.lvImgInfo->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.lvImgInfo->topLevelItem(0)->text(1), QStringLiteral("24"));
    EXPECT_EQ(dialog.lvImgInfo->topLevelItem(1)->text(1), QStringLiteral("300"));
    EXPECT_EQ(dialog.lvImgInfo->topLevelItem(2)->text(1), QStringLiteral("300"));
    dialog.btnSave->click();
    dialog.hide();

    pixels::BitmapPtr picture(FreeImage_Load(FIF_BMP, chart.c_str(), 0));
    ASSERT_TRUE(picture);
    const auto pixel = [&](int x, int y) {
        const RGBQUAD c = test_support::PixelAt(picture.get(), unsigned(x), unsigned(y));
        return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
    };
    EXPECT_TRUE(dialogs_test::ChartMatches(pixel, dialogs_test::ExactBarHeights(expected)));

    std::tie(ImgHist, ImgHistValid, ImgBpp, ImgResX, ImgResY) = saved;
}

}  // namespace
