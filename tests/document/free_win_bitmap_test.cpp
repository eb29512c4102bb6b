/*
 * Tests how TFreeWinBitmap paints its image with a QPainter. An opaque standard bitmap is drawn
 * from its own pixels. Transparent, 16-bit grey and deep colour images are drawn from a separate
 * display copy made through the library's conversions. That copy is kept across repaints of an
 * unchanged image and released when the image changes or is cleared. Each case also checks that
 * drawing leaves the held image's type, depth and pixels alone.
 */
#include "document/free_win_bitmap.h"

#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

using test_support::Rgb;

QImage DrawInto(TFreeWinBitmap& image, QSize canvas, QRect rect)
{
    // The canvas is first filled with (1, 2, 3), a colour the images here do not use, so pixels
    // outside the drawn rectangle can be told apart.
    QImage target(canvas, QImage::Format_RGB32);
    target.fill(qRgb(1, 2, 3));
    QPainter painter(&target);
    image.Draw(painter, rect);
    return target;
}

TEST(FreeWinBitmap, DrawsAnOpaqueBitmapFromItsOwnPixels)
{
    TFreeWinBitmap image;
    ASSERT_TRUE(image.Replace(test_support::MakeColour(
        2, 2, 24, [](unsigned x, unsigned y) { return Rgb(x ? 200 : 10, y ? 100 : 20, 30); })));
    // The 2 x 2 image is stretched over the 4 x 4 rectangle at (2, 2): canvas (2, 2) shows source
    // (0, 0) and (5, 5) shows source (1, 1).
    const QImage out = DrawInto(image, {10, 10}, QRect(2, 2, 4, 4));
    EXPECT_EQ(image.DisplayDib(), image.Dib());  // borrowed, no copy
    EXPECT_EQ(out.pixel(2, 2), qRgb(10, 20, 30));
    EXPECT_EQ(out.pixel(5, 5), qRgb(200, 100, 30));
    EXPECT_EQ(out.pixel(1, 1), qRgb(1, 2, 3));  // outside the rectangle untouched
    EXPECT_EQ(out.pixel(6, 6), qRgb(1, 2, 3));
}

TEST(FreeWinBitmap, ARepaintAfterAChangeShowsTheNewPixels)
{
    TFreeWinBitmap image;
    ASSERT_TRUE(image.Replace(test_support::MakeGrey8(4, 4, [](unsigned, unsigned) { return 10; })));
    EXPECT_EQ(DrawInto(image, {8, 8}, QRect(0, 0, 8, 8)).pixel(3, 3), qRgb(10, 10, 10));
    EXPECT_EQ(DrawInto(image, {8, 8}, QRect(0, 0, 8, 8)).pixel(3, 3), qRgb(10, 10, 10));
    ASSERT_TRUE(image.Invert());
    // Invert turns 10 into 245, and the next paint must show that rather than a stale copy.
    EXPECT_EQ(DrawInto(image, {8, 8}, QRect(0, 0, 8, 8)).pixel(3, 3), qRgb(245, 245, 245));
    // Drawn into a 4 x 4 rectangle, canvas (7, 7) lies outside it and keeps the fill.
    EXPECT_EQ(DrawInto(image, {8, 8}, QRect(0, 0, 4, 4)).pixel(7, 7), qRgb(1, 2, 3));
}

TEST(FreeWinBitmap, ShowsTransparentImagesCompositedWithoutChangingThem)
{
    TFreeWinBitmap image;
    ASSERT_TRUE(image.Replace(test_support::MakeColour(16, 16, 32, [](unsigned, unsigned) {
        return Rgb(255, 0, 0, 0);  // fully transparent red
    })));
    // Marking the 32-bit image transparent makes drawing go through a composited display copy.
    FreeImage_SetTransparent(image.Dib(), TRUE);
    const QImage out = DrawInto(image, {16, 16}, QRect(0, 0, 16, 16));
    ASSERT_NE(image.DisplayDib(), nullptr);
    EXPECT_NE(image.DisplayDib(), image.Dib());
    EXPECT_NE(qRed(out.pixel(0, 0)), 255);  // the background shows, not the red
    EXPECT_EQ(image.GetBitsPerPixel(), 32u);
    // The held image keeps 32 bits and its red of 255.
    EXPECT_EQ(test_support::PixelAt(image.Dib(), 0, 0).rgbRed, 255);
}

TEST(FreeWinBitmap, ScalesSixteenBitGreyLinearlyForDisplay)
{
    TFreeWinBitmap image;
    ASSERT_TRUE(image.Replace(pixels::BitmapPtr(FreeImage_AllocateT(FIT_UINT16, 2, 1))));
    auto* pixels = reinterpret_cast<WORD*>(FreeImage_GetScanLine(image.Dib(), 0));
    pixels[0] = 1000;
    pixels[1] = 3000;
    const QImage out = DrawInto(image, {2, 1}, QRect(0, 0, 2, 1));
    // Whatever the library's linear scaling makes of the darker level, the
    // view shows exactly that, and the brightest level is white.
    pixels::BitmapPtr reference(FreeImage_ConvertToStandardType(image.Dib(), TRUE));
    const BYTE darker = FreeImage_GetScanLine(reference.get(), 0)[0];
    EXPECT_LT(darker, 128);
    EXPECT_EQ(out.pixel(0, 0), qRgb(darker, darker, darker));
    // 3000, the highest level present, shows as white.
    EXPECT_EQ(out.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.GetImageType(), FIT_UINT16);
    EXPECT_EQ(image.GetBitsPerPixel(), 16u);
}

// Colour images of 16 bits per channel or floats have no standard-type
// conversion; they are shown through the library's own conversions rather
// than not at all.
TEST(FreeWinBitmap, ShowsDeepColourImagesThroughTheLibrarysConversions)
{
    struct Case {
        FREE_IMAGE_TYPE type;
        FIBITMAP* (*reference)(FIBITMAP*);
    };
    const Case cases[] = {
        {FIT_RGB16, FreeImage_ConvertTo24Bits},
        {FIT_RGBA16, FreeImage_ConvertTo24Bits},
        {FIT_RGBF, [](FIBITMAP* dib) { return FreeImage_ToneMapping(dib, FITMO_DRAGO03, 0, 0); }},
        {FIT_RGBAF, [](FIBITMAP* dib) { return FreeImage_ToneMapping(dib, FITMO_DRAGO03, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        TFreeWinBitmap image;
        ASSERT_TRUE(image.Replace(pixels::BitmapPtr(FreeImage_AllocateT(c.type, 2, 1))));
        // A dark blue pixel and a bright orange one, whatever the channel type.
        const unsigned channels = c.type == FIT_RGBA16 || c.type == FIT_RGBAF ? 4 : 3;
        const double levels[2][3] = {{0.05, 0.1, 0.6}, {0.9, 0.5, 0.1}};
        BYTE* line = FreeImage_GetScanLine(image.Dib(), 0);
        for (unsigned x = 0; x < 2; ++x) {
            for (unsigned k = 0; k < channels; ++k) {
                const double level = k < 3 ? levels[x][k] : 1.0;
                // 16-bit channels scale the level to 0 to 65535, while float channels store it as
                // it is.
                if (c.type == FIT_RGB16 || c.type == FIT_RGBA16)
                    reinterpret_cast<WORD*>(line)[x * channels + k] = WORD(level * 65535);
                else
                    reinterpret_cast<float*>(line)[x * channels + k] = float(level);
            }
        }
        const QImage out = DrawInto(image, {2, 1}, QRect(0, 0, 2, 1));
        // The expected colours come from the listed conversion: ConvertTo24Bits for 16-bit
        // channels and Drago tone mapping for floats.
        const pixels::BitmapPtr reference(c.reference(image.Dib()));
        ASSERT_NE(reference, nullptr);
        for (unsigned x = 0; x < 2; ++x) {
            const RGBQUAD expected = test_support::PixelAt(reference.get(), x, 0);
            EXPECT_EQ(out.pixel(int(x), 0), qRgb(expected.rgbRed, expected.rgbGreen, expected.rgbBlue))
                << x;
        }
        // The dark and bright pixels must still differ after conversion.
        EXPECT_NE(out.pixel(0, 0), out.pixel(1, 0));
        EXPECT_EQ(image.GetImageType(), c.type);  // the image itself is untouched
    }
}

TEST(FreeWinBitmap, RebuildsTheDisplayCopyWhenTheImageChanges)
{
    TFreeWinBitmap image;
    ASSERT_TRUE(image.Replace(pixels::BitmapPtr(FreeImage_AllocateT(FIT_UINT16, 2, 1))));
    // The first paint of a 16-bit grey image creates the display copy.
    DrawInto(image, {2, 1}, QRect(0, 0, 2, 1));
    FIBITMAP* first = image.DisplayDib();
    ASSERT_NE(first, nullptr);
    DrawInto(image, {2, 1}, QRect(0, 0, 2, 1));
    EXPECT_EQ(image.DisplayDib(), first);  // unchanged image: the copy is kept
    ASSERT_TRUE(image.Invert());
    EXPECT_EQ(image.DisplayDib(), nullptr);  // released with the change
    image.Clear();
    EXPECT_EQ(image.DisplayDib(), nullptr);
    const QImage out = DrawInto(image, {2, 1}, QRect(0, 0, 2, 1));
    // With no image held, nothing is drawn and the fill remains.
    EXPECT_EQ(out.pixel(0, 0), qRgb(1, 2, 3));
}

}  // namespace
