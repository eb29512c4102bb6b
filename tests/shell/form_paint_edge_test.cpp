// FormPaint where the plain letterbox is not the whole story: images too
// thin to get a pixel of the fit, PNGs the library will not composite, and
// painting at a device resolution above the logical one.
#include "shell/form_paint.h"

#include "document/free_win_bitmap.h"
#include "shell/view_fit.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>

namespace {

const QRgb kUnpainted = qRgb(255, 0, 255);
const QRgb kWindow = qRgb(73, 73, 73);

// Paints into a target of the client's size at `ratio` device pixels per
// logical pixel, starting from magenta so unpainted pixels show.
QImage Paint(TFreeWinBitmap& bitmap, QSize client, qreal ratio = 1.0)
{
    QImage target(client * ratio, QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    target.fill(kUnpainted);
    QPainter painter(&target);
    FormPaint(painter, bitmap, client);
    return target;
}

int Count(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour;
    return count;
}

TEST(FormPaintEdges, ImagesWithoutAPixelOfTheFitLeaveOnlyWindowColour)
{
    const struct {
        QSize image, client;
    } cases[] = {
        {{100, 1}, {50, 50}},     // fitted height 0
        {{1, 100}, {50, 50}},     // fitted width 0
        {{4000, 1}, {800, 600}},  // a strip image in a real window
        {{1, 3000}, {800, 600}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(FitImage(c.image.width(), c.image.height(), c.client.width(), c.client.height())
                        .image.isEmpty());
        TFreeWinBitmap bitmap;
        ASSERT_TRUE(
            bitmap.Replace(test_support::MakeGrey8(unsigned(c.image.width()), unsigned(c.image.height()),
                                                   [](unsigned, unsigned) { return 255; })));
        const QImage out = Paint(bitmap, c.client);
        EXPECT_EQ(Count(out, kWindow), c.client.width() * c.client.height())
            << c.image.width() << "x" << c.image.height();
    }
}

// ImageMagick writes a background-colour chunk into most PNGs; the library
// then asks for compositing, which it can do only for 8- and 32-bit images.
// Written at test time so the files are what the installed convert makes.
TEST(FormPaintEdges, PngsWrittenByImageMagickAreDrawnAtEveryDepth)
{
    const struct {
        const char* name;
        const char* source;  // convert's image and options
        const char* format;  // the output name's prefix, forcing a PNG flavour
        unsigned bpp;
        bool background;  // carries a bKGD chunk
        QRgb colour;
    } cases[] = {
        {"1-bit grey", "xc:white -type bilevel", "", 1, true, qRgb(255, 255, 255)},
        {"1-bit palette (convert's default)", "xc:red", "", 1, true, qRgb(255, 0, 0)},
        {"8-bit palette", "xc:red", "PNG8:", 8, false, qRgb(255, 0, 0)},
        {"24-bit", "xc:red", "PNG24:", 24, true, qRgb(255, 0, 0)},
        {"32-bit", "xc:red", "PNG32:", 32, true, qRgb(255, 0, 0)},
    };
    test_support::TempDir dir;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("image" + std::to_string(index++) + ".png");
        const std::string command =
            std::string("convert -size 64x48 ") + c.source + " '" + c.format + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        TFreeWinBitmap bitmap;
        ASSERT_TRUE(bitmap.Replace(pixels::BitmapPtr(FreeImage_Load(FIF_PNG, path.c_str(), 0))));
        ASSERT_EQ(FreeImage_GetBPP(bitmap.Dib()), c.bpp);
        EXPECT_EQ(bool(FreeImage_HasBackgroundColor(bitmap.Dib())), c.background);

        const QSize client(128, 96);
        const QImage out = Paint(bitmap, client);
        const QRect fit = FitImage(64, 48, client.width(), client.height()).image;
        EXPECT_EQ(Count(out, kUnpainted), 0);
        EXPECT_EQ(Count(out.copy(fit), c.colour), fit.width() * fit.height());
        EXPECT_EQ(FreeImage_GetBPP(bitmap.Dib()), c.bpp);  // drawing changed nothing
    }
}

// Stripes one pixel wide, twice as many as the view has logical pixels: at
// a ratio of 2 each device pixel must show its own stripe, where sampling
// at logical pixels would drop every other one and show a single colour.
// The same object is painted at every ratio, so the kept view must follow
// the ratio as well as the size.
TEST(FormPaintEdges, SamplesEveryDevicePixelAtTheTargetsRatio)
{
    const QSize image(200, 100);
    const QSize client(100, 50);
    const struct {
        const char* name;
        bool columns;
    } stripes[] = {{"columns", true}, {"rows", false}};
    for (const auto& s : stripes) {
        TFreeWinBitmap bitmap;
        ASSERT_TRUE(bitmap.Replace(test_support::MakeGrey8(
            unsigned(image.width()), unsigned(image.height()),
            [&](unsigned x, unsigned y) { return std::uint8_t(((s.columns ? x : y) % 2) ? 255 : 0); })));
        for (const qreal ratio : {2.0, 1.0, 3.0, 1.5, 2.0}) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(ratio));
            const QImage out = Paint(bitmap, client, ratio);
            ASSERT_EQ(out.size(), client * ratio);
            int wrong = 0;
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x) {
                    const int sourceX = int(std::int64_t(x) * image.width() / out.width());
                    const int sourceY = int(std::int64_t(y) * image.height() / out.height());
                    const int level = ((s.columns ? sourceX : sourceY) % 2) ? 255 : 0;
                    wrong += out.pixel(x, y) != qRgb(level, level, level);
                }
            EXPECT_EQ(wrong, 0);
            if (ratio == 2.0) {
                // Both stripe colours reach the screen.
                EXPECT_EQ(Count(out, qRgb(0, 0, 0)), out.width() * out.height() / 2);
            }
        }
    }
}

// Letterboxed at odd offsets and fractional ratios, image and strips meet
// in device pixels without a gap.
TEST(FormPaintEdges, NoDevicePixelIsLeftUnpaintedWhateverTheRatio)
{
    TFreeWinBitmap bitmap;
    ASSERT_TRUE(
        bitmap.Replace(test_support::MakeGrey8(200, 100, [](unsigned, unsigned) { return 255; })));
    for (const QSize client : {QSize(107, 50), QSize(100, 57), QSize(333, 101)})
        for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5}) {
            const QImage out = Paint(bitmap, client, ratio);
            EXPECT_EQ(Count(out, kUnpainted), 0)
                << client.width() << "x" << client.height() << " at " << ratio;
        }
}

}  // namespace
