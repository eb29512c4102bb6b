/*
 * Tests TFreeBitmap, which holds one FreeImage bitmap and runs the library's operations on it. An
 * operation that produces a new bitmap swaps it in only on success and raises Generation. When it
 * fails, the held bitmap keeps its pointer and pixels. Every listed operation fails when nothing
 * is held. The tests also pin down which depths and types rotate, rescale or give a histogram, and
 * which conversions Rescale makes first.
 */
#include "document/free_bitmap.h"

#include "support/test_images.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using pixels::BitmapPtr;
using test_support::MakeColour;
using test_support::MakeGrey8;
using test_support::MakePalette;
using test_support::MakeTyped;
using test_support::Rgb;

// With the default 16 x 8, x*16 reaches 240 in the last column and y*32 reaches 224 in the last
// row, so no channel wraps.
BitmapPtr Gradient24(unsigned w = 16, unsigned h = 8)
{
    return MakeColour(w, h, 24, [](unsigned x, unsigned y) {
        return Rgb(std::uint8_t(x * 16), std::uint8_t(y * 32), std::uint8_t(x * 8 + y), 255);
    });
}

void Hold(TFreeBitmap& image, BitmapPtr dib)
{
    ASSERT_TRUE(image.Replace(std::move(dib)));
}

TEST(FreeBitmap, CreatesAnEmptyObjectForAZeroSize)
{
    // A zero size allocates nothing: the object is invalid and each accessor checked reports 0.
    TFreeBitmap empty(FIT_BITMAP, 0, 0, 0);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetHeight(), 0u);
    EXPECT_EQ(empty.GetBitsPerPixel(), 0u);
    EXPECT_EQ(empty.GetHorizontalResolution(), 0.0);

    TFreeBitmap allocated(FIT_BITMAP, 5, 4, 24);
    EXPECT_TRUE(allocated.IsValid());
    EXPECT_EQ(allocated.GetWidth(), 5u);
    EXPECT_EQ(allocated.GetBitsPerPixel(), 24u);
}

TEST(FreeBitmap, EveryOperationRefusesWithoutAnImage)
{
    TFreeBitmap empty;
    DWORD histo[256];
    RGBQUAD white = Rgb(255, 255, 255);
    // Each operation is wrapped so the loop can report by index which one wrongly succeeded on an
    // empty object.
    const std::vector<std::function<bool()>> operations = {
        [&] { return empty.FlipHorizontal(); },
        [&] { return empty.FlipVertical(); },
        [&] { return empty.Invert(); },
        [&] { return empty.AdjustGamma(2.0); },
        [&] { return empty.SetPixelColor(0, 0, &white); },
        [&] { return empty.ConvertTo4Bits(); },
        [&] { return empty.ConvertTo8Bits(); },
        [&] { return empty.ConvertTo16Bits555(); },
        [&] { return empty.ConvertTo16Bits565(); },
        [&] { return empty.ConvertTo24Bits(); },
        [&] { return empty.ConvertTo32Bits(); },
        [&] { return empty.ConvertToGrayscale(); },
        [&] { return empty.Threshold(128); },
        [&] { return empty.Dither(FID_FS); },
        [&] { return empty.ColorQuantize(FIQ_WUQUANT); },
        [&] { return empty.Rotate(90.0); },
        [&] { return empty.Rescale(4, 4, FILTER_BILINEAR); },
        [&] { return empty.GetHistogram(histo, FICC_BLACK); }};
    for (std::size_t i = 0; i < operations.size(); ++i)
        EXPECT_FALSE(operations[i]()) << "operation " << i;
    EXPECT_FALSE(empty.IsValid());
}

struct Conversion {
    const char* name;
    std::function<bool(TFreeBitmap&)> apply;
    unsigned expectedBpp;
};

class ReplacingOperation : public ::testing::TestWithParam<Conversion> {};

// The bitmap pointer must change, the size stay 16 x 8, the depth match the expected one and the
// generation grow.
TEST_P(ReplacingOperation, ReplacesTheHeldBitmapOnSuccess)
{
    TFreeBitmap image;
    Hold(image, Gradient24());
    const FIBITMAP* before = image.Dib();
    const auto generation = image.Generation();
    ASSERT_TRUE(GetParam().apply(image));
    EXPECT_NE(image.Dib(), before);
    EXPECT_EQ(image.GetBitsPerPixel(), GetParam().expectedBpp);
    EXPECT_EQ(image.GetWidth(), 16u);
    EXPECT_EQ(image.GetHeight(), 8u);
    EXPECT_GT(image.Generation(), generation);
}

// Lets googletest print a Conversion by its name in failure messages.
void PrintTo(const Conversion& c, std::ostream* os)
{
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    From24Bits, ReplacingOperation,
    ::testing::Values(Conversion{"4 bits", [](TFreeBitmap& b) { return b.ConvertTo4Bits(); }, 4},
                      Conversion{"8 bits", [](TFreeBitmap& b) { return b.ConvertTo8Bits(); }, 8},
                      Conversion{"555", [](TFreeBitmap& b) { return b.ConvertTo16Bits555(); }, 16},
                      Conversion{"565", [](TFreeBitmap& b) { return b.ConvertTo16Bits565(); }, 16},
                      Conversion{"24 bits", [](TFreeBitmap& b) { return b.ConvertTo24Bits(); }, 24},
                      Conversion{"32 bits", [](TFreeBitmap& b) { return b.ConvertTo32Bits(); }, 32},
                      Conversion{"greyscale", [](TFreeBitmap& b) { return b.ConvertToGrayscale(); }, 8},
                      Conversion{"threshold", [](TFreeBitmap& b) { return b.Threshold(128); }, 1},
                      Conversion{"dither", [](TFreeBitmap& b) { return b.Dither(FID_FS); }, 1},
                      Conversion{"quantize", [](TFreeBitmap& b) { return b.ColorQuantize(FIQ_WUQUANT); },
                                 8}));

TEST(FreeBitmap, ARefusedReplacementKeepsTheHeldBitmapUntouched)
{
    struct Case {
        const char* name;
        std::function<BitmapPtr()> make;
        std::function<bool(TFreeBitmap&)> apply;
    };
    // Each case pairs an image with an operation refused for it: quantizing 8 bits, 4 bits from
    // 16-bit grey, rotating 4- and 16-bit images, a 45-degree turn at 1 bit, a negative gamma, and
    // a rescale to zero.
    const std::vector<Case> cases = {
        {"quantize 8-bit", [] { return MakeGrey8(8, 8, [](unsigned x, unsigned) { return x * 30; }); },
         [](TFreeBitmap& b) { return b.ColorQuantize(FIQ_WUQUANT); }},
        {"4 bits of a 16-bit grey image", [] { return MakeTyped(FIT_UINT16, 8, 8); },
         [](TFreeBitmap& b) { return b.ConvertTo4Bits(); }},
        {"rotate 4-bit", [] { return MakePalette(8, 6, 4, [](unsigned x, unsigned) { return x; }); },
         [](TFreeBitmap& b) { return b.Rotate(90.0); }},
        {"rotate 16-bit", [] { return MakeTyped(FIT_UINT16, 8, 6); },
         [](TFreeBitmap& b) { return b.Rotate(-90.0); }},
        {"rotate 1-bit by 45",
         [] { return MakePalette(8, 6, 1, [](unsigned x, unsigned) { return x; }); },
         [](TFreeBitmap& b) { return b.Rotate(45.0); }},
        {"negative gamma", [] { return Gradient24(); },
         [](TFreeBitmap& b) { return b.AdjustGamma(-1.0); }},
        {"rescale to zero", [] { return Gradient24(); },
         [](TFreeBitmap& b) { return b.Rescale(0, 0, FILTER_BILINEAR); }},
    };
    for (const Case& c : cases) {
        TFreeBitmap image;
        Hold(image, c.make());
        // A separate clone taken before the call, so the pixels can be compared even if the
        // operation wrote into the held bitmap.
        BitmapPtr copy(FreeImage_Clone(image.Dib()));
        const FIBITMAP* before = image.Dib();
        EXPECT_FALSE(c.apply(image)) << c.name;
        EXPECT_EQ(image.Dib(), before) << c.name;
        EXPECT_TRUE(test_support::SamePixels(image.Dib(), copy.get())) << c.name;
    }
}

TEST(FreeBitmap, RescaleRefusesTypesTheLibraryWouldZero)
{
    // Rescale must refuse these types instead of producing a result, and the width and pixels stay
    // as they were.
    for (FREE_IMAGE_TYPE type : {FIT_INT16, FIT_UINT32, FIT_INT32, FIT_DOUBLE, FIT_COMPLEX}) {
        TFreeBitmap image;
        Hold(image, MakeTyped(type, 8, 6));
        BitmapPtr copy(FreeImage_Clone(image.Dib()));
        EXPECT_FALSE(image.Rescale(16, 12, FILTER_BICUBIC)) << type;
        EXPECT_EQ(image.GetWidth(), 8u) << type;
        EXPECT_TRUE(test_support::SamePixels(image.Dib(), copy.get())) << type;
    }
}

TEST(FreeBitmap, RescaleConvertsLowDepthsFirstAndKeepsTheConversionOnFailure)
{
    TFreeBitmap image;
    // A 1-bit checkerboard is converted to 8 bits before rescaling, so the result has 8 bits.
    Hold(image, MakePalette(10, 5, 1, [](unsigned x, unsigned y) { return (x + y) & 1; }));
    ASSERT_TRUE(image.Rescale(20, 10, FILTER_BILINEAR));
    EXPECT_EQ(image.GetBitsPerPixel(), 8u);
    EXPECT_EQ(image.GetWidth(), 20u);
    EXPECT_EQ(image.GetHeight(), 10u);

    TFreeBitmap refused;
    Hold(refused, MakePalette(10, 5, 4, [](unsigned x, unsigned) { return x; }));
    // The 4-bit image is converted to 8 bits first. The rescale to zero then fails, but the 8-bit
    // conversion stays, still 10 wide.
    EXPECT_FALSE(refused.Rescale(0, 0, FILTER_BILINEAR));
    EXPECT_EQ(refused.GetBitsPerPixel(), 8u);
    EXPECT_EQ(refused.GetWidth(), 10u);

    TFreeBitmap wide;
    Hold(wide, Gradient24());
    // A 565 image comes back from Rescale as 24 bits.
    ASSERT_TRUE(wide.ConvertTo16Bits565());
    ASSERT_TRUE(wide.Rescale(8, 4, FILTER_LANCZOS3));
    EXPECT_EQ(wide.GetBitsPerPixel(), 24u);
}

TEST(FreeBitmap, RescaleIntoADestinationLeavesTheSourceSize)
{
    TFreeBitmap source, dest;
    Hold(source, Gradient24(30, 20));
    // Given a destination, the result goes to dest and the source keeps 30 x 20.
    ASSERT_TRUE(source.Rescale(300, 200, FILTER_BILINEAR, &dest));
    EXPECT_EQ(source.GetWidth(), 30u);
    EXPECT_EQ(dest.GetWidth(), 300u);
    EXPECT_EQ(dest.GetHeight(), 200u);
}

TEST(FreeBitmap, RotatesQuarterTurnsOfTheSupportedDepths)
{
    for (unsigned bpp : {1u, 8u, 24u, 32u}) {
        TFreeBitmap image;
        if (bpp <= 8)
            Hold(image, MakePalette(64, 48, bpp, [](unsigned x, unsigned) { return x; }));
        else
            Hold(image, MakeColour(64, 48, bpp, [](unsigned x, unsigned) { return Rgb(x, 0, 0); }));
        // A quarter turn swaps the sides, so 64 x 48 becomes 48 x 64 at each depth.
        ASSERT_TRUE(image.Rotate(-90.0)) << bpp;
        EXPECT_EQ(image.GetWidth(), 48u) << bpp;
        EXPECT_EQ(image.GetHeight(), 64u) << bpp;
    }
}

TEST(FreeBitmap, InPlaceOperationsChangeThePixels)
{
    TFreeBitmap image;
    Hold(image, MakeGrey8(4, 1, [](unsigned x, unsigned) { return std::uint8_t(x == 0 ? 128 : 64); }));
    // 128 becomes 255 * (128/255)^2 = 64.25, stored as 64. Inverting then gives 255 - 64 = 191.
    ASSERT_TRUE(image.AdjustGamma(1.0 / 2.0));  // levels become 255 (v/255)^2
    EXPECT_EQ(test_support::IndexAt(image.Dib(), 0, 0), 64);
    ASSERT_TRUE(image.Invert());
    EXPECT_EQ(test_support::IndexAt(image.Dib(), 0, 0), 255 - 64);

    TFreeBitmap flip;
    // Values are x + 10y. After the horizontal flip, (0, 0) holds the far column's 2; after the
    // vertical flip as well, it holds the other row's 12.
    Hold(flip, MakeGrey8(3, 2, [](unsigned x, unsigned y) { return std::uint8_t(x + 10 * y); }));
    ASSERT_TRUE(flip.FlipHorizontal());
    EXPECT_EQ(test_support::IndexAt(flip.Dib(), 0, 0), 2);
    ASSERT_TRUE(flip.FlipVertical());
    EXPECT_EQ(test_support::IndexAt(flip.Dib(), 0, 0), 12);
}

TEST(FreeBitmap, ThresholdMakesLevelsBelowTBlack)
{
    TFreeBitmap image;
    // Each of the 256 columns holds its own level, so the boundary is checked at every value.
    Hold(image, MakeGrey8(256, 1, [](unsigned x, unsigned) { return std::uint8_t(x); }));
    ASSERT_TRUE(image.Threshold(128));
    ASSERT_EQ(image.GetBitsPerPixel(), 1u);
    for (unsigned x = 0; x < 256; ++x)
        EXPECT_EQ(test_support::PixelAt(image.Dib(), x, 0).rgbRed, x < 128 ? 0 : 255) << x;
}

TEST(FreeBitmap, SetPixelColorWritesAndCountsAsAChange)
{
    TFreeBitmap image;
    Hold(image, Gradient24(4, 4));
    RGBQUAD white = Rgb(255, 255, 255);
    const auto generation = image.Generation();
    ASSERT_TRUE(image.SetPixelColor(1, 0, &white));  // row 0 is the bottom row
    // PixelAt counts rows from the top, so SetPixelColor's row 0 of a 4-row image is PixelAt's row
    // 3.
    EXPECT_EQ(test_support::PixelAt(image.Dib(), 1, 3).rgbGreen, 255);
    EXPECT_GT(image.Generation(), generation);
    // x = 4 is one past the last column of the 4-wide image and is refused.
    EXPECT_FALSE(image.SetPixelColor(4, 0, &white));
}

TEST(FreeBitmap, HistogramOnlyForStandardBitmapsOfEightTwentyFourAndThirtyTwoBits)
{
    DWORD histo[256] = {};
    struct Case {
        const char* name;
        std::function<BitmapPtr()> make;
        bool valid;
    };
    // Only 8-, 24- and 32-bit standard bitmaps are accepted. 1- and 4-bit palettes and the typed
    // images are refused.
    const std::vector<Case> cases = {
        {"8", [] { return MakeGrey8(4, 4, [](unsigned, unsigned) { return 9; }); }, true},
        {"24", [] { return Gradient24(); }, true},
        {"32", [] { return MakeColour(4, 4, 32, [](unsigned, unsigned) { return Rgb(1, 2, 3); }); },
         true},
        {"1", [] { return MakePalette(4, 4, 1, [](unsigned x, unsigned) { return x; }); }, false},
        {"4", [] { return MakePalette(4, 4, 4, [](unsigned x, unsigned) { return x; }); }, false},
        {"uint16", [] { return MakeTyped(FIT_UINT16, 4, 4); }, false},
        {"uint32", [] { return MakeTyped(FIT_UINT32, 4, 4); }, false},
        {"float", [] { return MakeTyped(FIT_FLOAT, 4, 4); }, false},
    };
    for (const Case& c : cases) {
        TFreeBitmap image;
        Hold(image, c.make());
        EXPECT_EQ(image.GetHistogram(histo, FICC_BLACK), c.valid) << c.name;
    }
    TFreeBitmap grey;
    Hold(grey, MakeGrey8(4, 4, [](unsigned x, unsigned) { return std::uint8_t(x < 3 ? 7 : 200); }));
    ASSERT_TRUE(grey.GetHistogram(histo, FICC_BLACK));
    // Three columns of four rows hold 7, giving 12 counts. The last column gives 4 counts of 200.
    EXPECT_EQ(histo[7], 12u);
    EXPECT_EQ(histo[200], 4u);
}

TEST(FreeBitmap, ResolutionIsDotsPerMetreOverAHundred)
{
    TFreeBitmap image;
    Hold(image, Gradient24());
    FreeImage_SetDotsPerMeterX(image.Dib(), 2835);
    FreeImage_SetDotsPerMeterY(image.Dib(), 11811);
    // 2835 / 100 = 28.35 and 11811 / 100 = 118.11.
    EXPECT_DOUBLE_EQ(image.GetHorizontalResolution(), 28.35);
    EXPECT_DOUBLE_EQ(image.GetVerticalResolution(), 118.11);
}

TEST(FreeBitmap, ClearReleasesTheImage)
{
    TFreeBitmap image;
    Hold(image, Gradient24());
    image.Clear();
    EXPECT_FALSE(image.IsValid());
    // Clearing an empty object is allowed, and replacing with a null bitmap is refused.
    image.Clear();
    EXPECT_FALSE(image.IsValid());
    EXPECT_FALSE(image.Replace(nullptr));
}

}  // namespace
