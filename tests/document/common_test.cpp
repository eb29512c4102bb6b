/*
 * Checks that GetImgInfo copies an image's bit depth and resolution into the global facts,
 * rounding dots per metre to dots per inch and zeroing everything when there is no image, and that
 * DotsPerInch rounds halves to even.
 */
#include "document/common.h"
#include "document/free_bitmap.h"

#include "support/test_images.h"

#include <gtest/gtest.h>

namespace {

TEST(GetImgInfo, TurnsDotsPerMetreIntoRoundedDotsPerInch)
{
    struct Case {
        unsigned dotsPerMetre;
        std::int32_t dpi;
    };
    // For example 2835 dots per metre is about 72.009 dpi and gives 72, 11811 is about 299.99 and
    // gives 300, and 0 stays 0.
    for (const Case c : {Case{2835, 72}, Case{3780, 96}, Case{11811, 300}, Case{0, 0}}) {
        TFreeBitmap image;
        ASSERT_TRUE(image.Replace(test_support::MakeGrey8(2, 2, [](unsigned, unsigned) { return 0; })));
        FreeImage_SetDotsPerMeterX(image.Dib(), c.dotsPerMetre);
        FreeImage_SetDotsPerMeterY(image.Dib(), c.dotsPerMetre);
        GetImgInfo(image);
        EXPECT_EQ(ImgResX, c.dpi) << c.dotsPerMetre;
        EXPECT_EQ(ImgResY, c.dpi) << c.dotsPerMetre;
        EXPECT_EQ(ImgBpp, 8);
    }
}

TEST(GetImgInfo, ZeroesTheFactsWithoutAnImage)
{
    // Set to nonzero first, so the test proves the facts are written and not just left as they
    // were.
    ImgBpp = ImgResX = ImgResY = 5;
    GetImgInfo(TFreeBitmap());
    EXPECT_EQ(ImgBpp, 0);
    EXPECT_EQ(ImgResX, 0);
    EXPECT_EQ(ImgResY, 0);
}

TEST(DotsPerInch, RoundsHalvesToEven)
{
    struct Case {
        double dotsPerCentimetre;
        std::int32_t dpi;
    };
    // 25, 75 and 175 dots per centimetre are exactly 63.5, 190.5 and 444.5
    // dots per inch in double arithmetic: halves, which go to the even side
    // (rounding halves up would give 191 and 445, truncating 63).
    for (const Case c : {Case{25.0, 64}, Case{75.0, 190}, Case{175.0, 444}, Case{28.35, 72},
                         Case{37.8, 96}, Case{118.11, 300}, Case{0.0, 0}})
        EXPECT_EQ(DotsPerInch(c.dotsPerCentimetre), c.dpi) << c.dotsPerCentimetre;
}

}  // namespace
