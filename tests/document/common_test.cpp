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
    for (const Case c : {Case{2835, 72}, Case{3780, 96}, Case{11811, 300}, Case{0, 0}}) {
        TFreeBitmap image;
        ASSERT_TRUE(image.Replace(testsupport::MakeGrey8(2, 2, [](unsigned, unsigned) { return 0; })));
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
    ImgBpp = ImgResX = ImgResY = 5;
    GetImgInfo(TFreeBitmap());
    EXPECT_EQ(ImgBpp, 0);
    EXPECT_EQ(ImgResX, 0);
    EXPECT_EQ(ImgResY, 0);
}

TEST(DotsPerInch, RoundsHalvesToEven)
{
    EXPECT_EQ(DotsPerInch(28.35), 72);
    EXPECT_EQ(DotsPerInch(37.8), 96);
    EXPECT_EQ(DotsPerInch(118.11), 300);
    EXPECT_EQ(DotsPerInch(0.0), 0);
}

}  // namespace
