/*
 * Tests document::SampleNearest, which renders a FreeImage bitmap into a QImage of a requested
 * size by nearest-neighbour sampling. ExpectNearest compares every output pixel with the source
 * pixel the mapping picks, across the standard depths at equal, smaller and larger sizes. Further
 * tests check that shrinking drops columns instead of blending them and that unsupported input
 * yields a null image.
 */
#include "document/display_sampler.h"

#include "support/test_images.h"

#include <gtest/gtest.h>

namespace {

using test_support::Rgb;

// Alpha is left out, because the sampled view is compared as opaque RGB.
QRgb Expected(const RGBQUAD& q)
{
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Every destination pixel must equal the source pixel that nearest-neighbour
// mapping picks: column floor(x * w / W), row floor(y * h / H) from the top.
void ExpectNearest(FIBITMAP* dib, int width, int height)
{
    const QImage view = document::SampleNearest(dib, width, height);
    ASSERT_EQ(view.size(), QSize(width, height));
    const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division gives the floor. For example, mapping 11 columns onto 4, x = 3
            // picks column 3*11/4 = 8.
            const RGBQUAD source = test_support::PixelAt(dib, unsigned(x) * w / unsigned(width),
                                                         unsigned(y) * h / unsigned(height));
            ASSERT_EQ(view.pixel(x, y), Expected(source))
                << x << "," << y << " of " << width << "x" << height;
        }
}

TEST(SampleNearest, MapsEveryStandardDepth)
{
    const auto index = [](unsigned x, unsigned y) { return std::uint8_t(x * 3 + y * 5); };
    const auto colour = [](unsigned x, unsigned y) {
        return Rgb(std::uint8_t(x * 20), std::uint8_t(y * 30), std::uint8_t(x * y), 128);
    };
    std::vector<pixels::BitmapPtr> images;
    for (unsigned bpp : {1u, 4u, 8u}) images.push_back(test_support::MakePalette(11, 7, bpp, index));
    for (unsigned bpp : {24u, 32u}) images.push_back(test_support::MakeColour(11, 7, bpp, colour));
    // images[3] is the 24-bit colour image, the source of both 16-bit conversions.
    images.push_back(pixels::BitmapPtr(FreeImage_ConvertTo16Bits565(images[3].get())));
    images.push_back(pixels::BitmapPtr(FreeImage_ConvertTo16Bits555(images[3].get())));
    for (const auto& image : images) {
        SCOPED_TRACE(FreeImage_GetBPP(image.get()));
        ExpectNearest(image.get(), 11, 7);   // one to one
        ExpectNearest(image.get(), 4, 3);    // shrunk: rows and columns dropped
        ExpectNearest(image.get(), 30, 20);  // enlarged: rows and columns repeated
    }
}

TEST(SampleNearest, ShrinkingDropsWholeColumnsWithoutBlending)
{
    // Columns alternate 0 and 255. Halving picks columns 0 and 2, both black, where blending would
    // give grey.
    auto stripes = test_support::MakeGrey8(
        4, 1, [](unsigned x, unsigned) { return std::uint8_t(x % 2 ? 255 : 0); });
    const QImage view = document::SampleNearest(stripes.get(), 2, 1);
    EXPECT_EQ(view.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(view.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(SampleNearest, RefusesWhatItCannotShow)
{
    auto grey16 = test_support::MakeTyped(FIT_UINT16, 4, 4);
    // A 16-bit grey typed image, a zero width and a null bitmap each give a null QImage.
    EXPECT_TRUE(document::SampleNearest(grey16.get(), 4, 4).isNull());
    auto grey = test_support::MakeGrey8(4, 4, [](unsigned, unsigned) { return 1; });
    EXPECT_TRUE(document::SampleNearest(grey.get(), 0, 4).isNull());
    EXPECT_TRUE(document::SampleNearest(nullptr, 4, 4).isNull());
}

}  // namespace
