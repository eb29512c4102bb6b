/*
 * Checks FormPaint by painting a bitmap into a magenta-filled RGB32 target of the client's size
 * and counting the pixels of each expected colour. The cases cover an empty bitmap, centred
 * letterboxing of the fitted image, shrinking by whole rows and columns, and palette, transparent
 * and 16-bit images.
 */
#include "shell/form_paint.h"

#include "document/free_win_bitmap.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

using test_support::Rgb;

// FormPaint is expected to fill everything outside the fitted image with this colour.
const QRgb kWindow = qRgb(73, 73, 73);

QImage Paint(TFreeWinBitmap& bitmap, QSize client)
{
    QImage target(client, QImage::Format_RGB32);
    target.fill(qRgb(255, 0, 255));  // anything left unpainted shows up as magenta
    QPainter painter(&target);
    FormPaint(painter, bitmap, client);
    return target;
}

// The loops run from top() to bottom() and from left() to right() inclusive, which are the last
// row and column inside a QRect, so a whole area gives width * height.
int CountColour(const QImage& image, QRgb colour, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) == colour;
    return count;
}

TEST(FormPaint, FillsEverythingWithTheWindowColourWithoutAnImage)
{
    TFreeWinBitmap empty;
    const QImage out = Paint(empty, {64, 48});
    EXPECT_EQ(CountColour(out, kWindow, out.rect()), 64 * 48);
}

TEST(FormPaint, LetterboxesTheFittedImageAndPaintsEveryPixel)
{
    struct Case {
        QSize image, client;
        QRect expected;
    };
    // The expected rectangle is centred in the client: 300x100 in 1000x700 scales to 1000x333, and
    // (700 - 333) / 2 rounds down to the top of 183; 500x600 scales to 583x700 at x 208.
    for (const Case& c : {Case{{400, 300}, {800, 600}, QRect(0, 0, 799, 600)},
                          Case{{300, 100}, {1000, 700}, QRect(0, 183, 1000, 333)},
                          Case{{500, 600}, {1000, 700}, QRect(208, 0, 583, 700)}}) {
        TFreeWinBitmap bitmap;
        ASSERT_TRUE(bitmap.Replace(
            test_support::MakeColour(unsigned(c.image.width()), unsigned(c.image.height()), 24,
                                     [](unsigned, unsigned) { return Rgb(200, 30, 40); })));
        const QImage out = Paint(bitmap, c.client);
        const int total = c.client.width() * c.client.height();
        const int imagePixels = c.expected.width() * c.expected.height();
        EXPECT_EQ(CountColour(out, qRgb(200, 30, 40), c.expected), imagePixels) << c.image.width();
        // Image colour inside the rectangle plus window colour everywhere else account for every
        // pixel, so no magenta may remain.
        EXPECT_EQ(CountColour(out, kWindow, out.rect()), total - imagePixels) << c.image.width();
    }
}

TEST(FormPaint, ShrinksByDroppingWholeColumnsAndRows)
{
    // Alternating black and white columns halved: every other column is
    // dropped, so only black remains; blending would give grey.
    TFreeWinBitmap bitmap;
    ASSERT_TRUE(bitmap.Replace(test_support::MakeGrey8(
        200, 100, [](unsigned x, unsigned) { return std::uint8_t(x % 2 ? 255 : 0); })));
    const QImage out = Paint(bitmap, {100, 50});
    EXPECT_EQ(CountColour(out, qRgb(0, 0, 0), QRect(0, 0, 99, 50)), 99 * 50);
}

TEST(FormPaint, ShowsPaletteTransparentAndSixteenBitImages)
{
    TFreeWinBitmap palette;
    ASSERT_TRUE(
        palette.Replace(test_support::MakePalette(4, 4, 4, [](unsigned, unsigned) { return 3; })));
    // Every pixel holds index 3, so the painted centre must be that palette entry's colour.
    const RGBQUAD entry = FreeImage_GetPalette(palette.Dib())[3];
    EXPECT_EQ(Paint(palette, {8, 8}).pixel(4, 4), qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue));

    TFreeWinBitmap transparent;
    ASSERT_TRUE(transparent.Replace(test_support::MakeColour(
        8, 8, 32, [](unsigned x, unsigned) { return Rgb(0, 0, 255, x < 4 ? 255 : 0); })));
    // Marks the bitmap transparent so that the zero-alpha half of the image is composited.
    FreeImage_SetTransparent(transparent.Dib(), TRUE);
    const QImage shown = Paint(transparent, {8, 8});
    EXPECT_EQ(shown.pixel(1, 1), qRgb(0, 0, 255));  // opaque half as it is
    EXPECT_NE(shown.pixel(6, 1), qRgb(0, 0, 255));  // transparent half composited
    // Painting must leave the bitmap itself at 32 bits rather than converting it.
    EXPECT_EQ(FreeImage_GetBPP(transparent.Dib()), 32u);

    TFreeWinBitmap grey16;
    ASSERT_TRUE(grey16.Replace(pixels::BitmapPtr(FreeImage_AllocateT(FIT_UINT16, 2, 2))));
    // FreeImage stores rows bottom-up, so scanline 0 is the bottom row and this single
    // maximum-valued sample appears at painted pixel (0, 1).
    reinterpret_cast<WORD*>(FreeImage_GetScanLine(grey16.Dib(), 0))[0] = 60000;
    const QImage grey = Paint(grey16, {2, 2});
    EXPECT_EQ(grey.pixel(0, 1), qRgb(255, 255, 255));  // bottom-left holds the maximum
    EXPECT_EQ(CountColour(grey, qRgb(255, 0, 255), grey.rect()), 0);
}

}  // namespace
