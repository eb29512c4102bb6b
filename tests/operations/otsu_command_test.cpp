#include "operations/otsu_command.h"

#include "document/common.h"
#include "support/fake_window.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

namespace {

using pixels::BitmapPtr;
using test_support::FakeWindow;
using test_support::PixelAt;

// Holds `dib` as if it had just been opened: its histogram is captured.
void Open(FakeWindow& window, BitmapPtr dib)
{
    ASSERT_TRUE(window.bitmap.Replace(std::move(dib)));
    ImgHist.fill(0);
    ASSERT_TRUE(window.bitmap.GetHistogram(ImgHist.data(), FICC_BLACK));
    ImgHistValid = true;
}

class OtsuCommand : public testing::Test {
protected:
    void TearDown() override
    {
        ImgHist.fill(0);
        ImgHistValid = false;
    }
    FakeWindow window;
};

// Grey levels below the expected threshold must turn black, the rest white.
void ExpectSplitAt(FIBITMAP* dib, unsigned x, unsigned y, bool white)
{
    EXPECT_EQ(PixelAt(dib, x, y).rgbRed, white ? 255 : 0) << x << "," << y;
}

TEST_F(OtsuCommand, SplitsTwoGreyLevelsJustAboveTheDarkerOne)
{
    // 40 on the left quarter, 41 nowhere, 180 elsewhere: T = 41 makes 40 black.
    Open(window,
         test_support::MakeGrey8(40, 10, [](unsigned x, unsigned) { return x < 10 ? 40 : 180; }));
    operations::mniOtsuBinarizeClick(window);
    ASSERT_EQ(window.bitmap.GetBitsPerPixel(), 1u);
    ExpectSplitAt(window.bitmap.Dib(), 9, 3, false);
    ExpectSplitAt(window.bitmap.Dib(), 10, 3, true);
    EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], "图像位深：1");
    EXPECT_EQ(window.repaints, 1);
    EXPECT_TRUE(window.dialogs.messages.empty());
    EXPECT_TRUE(window.dialogs.prompts.empty());
}

TEST_F(OtsuCommand, SplitsAFlatRampThroughTheMiddle)
{
    Open(window, test_support::MakeGrey8(256, 3, [](unsigned x, unsigned) { return x; }));
    operations::mniOtsuBinarizeClick(window);
    ExpectSplitAt(window.bitmap.Dib(), 127, 1, false);
    ExpectSplitAt(window.bitmap.Dib(), 128, 1, true);
}

TEST_F(OtsuCommand, AUniformNonBlackImageTurnsAllWhite)
{
    Open(window, test_support::MakeGrey8(5, 5, [](unsigned, unsigned) { return 3; }));
    operations::mniOtsuBinarizeClick(window);
    ExpectSplitAt(window.bitmap.Dib(), 0, 0, true);
    ExpectSplitAt(window.bitmap.Dib(), 4, 4, true);
}

TEST_F(OtsuCommand, UsesTheHistogramAsOpenedAfterTheImageShrank)
{
    // 50 pixels of 10 and 50 of 200 when opened: T = 11. Counting the upper
    // class from the 25 pixels left after shrinking would give it a negative
    // size, every split a negative variance, and T = 1.
    Open(window, test_support::MakeGrey8(10, 10, [](unsigned, unsigned y) { return y < 5 ? 10 : 200; }));
    ASSERT_TRUE(window.bitmap.Replace(test_support::MakeGrey8(5, 5, [](unsigned x, unsigned) {
        return x == 0 ? 10 : x == 1 ? 11 : 200;
    })));
    operations::mniOtsuBinarizeClick(window);
    ExpectSplitAt(window.bitmap.Dib(), 0, 0, false);  // 10 < 11
    ExpectSplitAt(window.bitmap.Dib(), 1, 0, true);   // 11 is not below 11
    ExpectSplitAt(window.bitmap.Dib(), 4, 0, true);
}

TEST_F(OtsuCommand, RunningTwiceOnAColourImageUsesTheSameThreshold)
{
    // Grey 60 and grey 200 in a colour image; after the first run it is
    // 1 bit, which the library thresholds as it is, so the result stays.
    Open(window, test_support::MakeColour(8, 8, 24, [](unsigned x, unsigned) {
             return x < 4 ? test_support::Rgb(60, 60, 60) : test_support::Rgb(200, 200, 200);
         }));
    operations::mniOtsuBinarizeClick(window);
    const BitmapPtr first(FreeImage_Clone(window.bitmap.Dib()));
    operations::mniOtsuBinarizeClick(window);
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), first.get()));
    ExpectSplitAt(window.bitmap.Dib(), 3, 0, false);
    ExpectSplitAt(window.bitmap.Dib(), 4, 0, true);
    EXPECT_EQ(window.repaints, 2);
}

TEST_F(OtsuCommand, ARefusedThresholdStillRefreshesPanelTwoAndRepaints)
{
    // The library does not threshold non-standard image types.
    ASSERT_TRUE(window.bitmap.Replace(test_support::MakeTyped(FIT_FLOAT, 4, 4)));
    const BitmapPtr before(FreeImage_Clone(window.bitmap.Dib()));
    operations::mniOtsuBinarizeClick(window);
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before.get()));
    EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], "图像位深：32");
    EXPECT_EQ(window.repaints, 1);
}

}  // namespace
