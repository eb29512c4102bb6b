/*
 * Tests the guide's sample 3x3 mean filter at two levels. MeanFilter3x3 is run on small
 * single-channel planes with exact expected bytes. mniAverageFltClick is run on a FakeWindow, and
 * its bitmap, depth panel, repaint, busy and message records are checked afterwards. The command
 * cases cover 8-bit grey, 32-bit colour with alpha, a palette image converted to 24 bits, and a
 * floating-point image that must be left untouched.
 */
#include "operations/guide/sample_mean_filter.h"

#include "support/fake_window.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::FakeWindow;
using test_support::PixelAt;
using test_support::Rgb;

// input and expected each hold width × height bytes; name becomes the test's name through the
// generator lambda and PrintTo.
struct MeanCase {
    std::string name;
    unsigned width, height;
    std::vector<std::uint8_t> input, expected;  // row by row
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const MeanCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeanFilterCases : public testing::TestWithParam<MeanCase> {};

TEST_P(MeanFilterCases, AveragesEachNeighbourhoodWithTheEdgeReplicated)
{
    const MeanCase& c = GetParam();
    std::vector<std::uint8_t> output(c.input.size());
    // With pitch equal to width and step 1, the planes are tightly packed at one byte per sample,
    // so the vectors index as row × width + column.
    guide_sample::MeanFilter3x3(c.input.data(), output.data(), c.width, c.height, c.width, 1);
    EXPECT_EQ(output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Planes, MeanFilterCases,
    testing::Values(
        MeanCase{"Flat", 3, 2, {200, 200, 200, 200, 200, 200}, {200, 200, 200, 200, 200, 200}},
        // Replicated, the corner counts 4 times in its own neighbourhood and
        // twice in the edges' beside it: 380 / 9 = 42.2, 190 / 9 = 21.1, and
        // the centre's 95 / 9 = 10.6 rounds up.
        MeanCase{"BrightCorner", 3, 3, {95, 0, 0, 0, 0, 0, 0, 0, 0}, {42, 21, 0, 21, 11, 0, 0, 0, 0}},
        // One row counts three times; the ends count twice in their own.
        MeanCase{"OneRow", 4, 1, {0, 30, 60, 90}, {10, 30, 60, 80}},
        MeanCase{"OnePixel", 1, 1, {77}, {77}}),
    [](const testing::TestParamInfo<MeanCase>& info) { return info.param.name; });

// The 3x3 grey image repeats the BrightCorner plane, so pixels (0,0) and (1,1) should carry that
// case's 42 and 11. Grey 8-bit input skips conversion, so the depth stays 8 while the panel is
// still written.
TEST(SampleMeanFilter, FiltersGreyInPlaceShowsTheDepthAndRepaints)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(test_support::MakeGrey8(
        3, 3, [](unsigned x, unsigned y) { return x == 0 && y == 0 ? 95 : 0; })));
    guide_sample::mniAverageFltClick(window);
    EXPECT_EQ(window.bitmap.GetBitsPerPixel(), 8u);
    EXPECT_EQ(PixelAt(window.bitmap.Dib(), 0, 0).rgbRed, 42);
    EXPECT_EQ(PixelAt(window.bitmap.Dib(), 1, 1).rgbRed, 11);
    EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], "图像位深：8");
    EXPECT_EQ(window.repaints, 1);
    EXPECT_EQ(window.busyPeriods, 1);
    EXPECT_TRUE(window.dialogs.messages.empty());
}

TEST(SampleMeanFilter, FiltersEachColourChannelAndKeepsAlpha)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(test_support::MakeColour(3, 3, 32, [](unsigned x, unsigned y) {
        const bool centre = x == 1 && y == 1;
        // Alpha is x × 100, so column 0 holds 0 and column 2 holds 200. Only the first three
        // channels are filtered, which the reserved checks at (0,0) and (2,0) confirm.
        return Rgb(centre ? 90 : 0, 50, centre ? 0 : 90, std::uint8_t(x * 100));
    })));
    guide_sample::mniAverageFltClick(window);
    const RGBQUAD corner = PixelAt(window.bitmap.Dib(), 0, 0);
    EXPECT_EQ(corner.rgbRed, 10);  // 90 / 9
    EXPECT_EQ(corner.rgbGreen, 50);
    EXPECT_EQ(corner.rgbBlue, 80);  // (8 × 90) / 9
    EXPECT_EQ(corner.rgbReserved, 0);
    EXPECT_EQ(PixelAt(window.bitmap.Dib(), 2, 0).rgbReserved, 200);
}

TEST(SampleMeanFilter, PalettesBecomeColourAndSpecialTypesAreRefused)
{
    FakeWindow palette;
    ASSERT_TRUE(palette.bitmap.Replace(
        test_support::MakePalette(4, 4, 4, [](unsigned, unsigned) { return 3; })));
    // The colour is read from the palette image before the command converts it, to compare with
    // the converted, filtered pixel.
    const RGBQUAD colour = PixelAt(palette.bitmap.Dib(), 0, 0);
    guide_sample::mniAverageFltClick(palette);
    EXPECT_EQ(palette.bitmap.GetBitsPerPixel(), 24u);
    EXPECT_EQ(PixelAt(palette.bitmap.Dib(), 2, 1).rgbGreen, colour.rgbGreen);  // a flat image stays flat
    EXPECT_EQ(palette.panels[DocumentWindow::kDepthPanel], "图像位深：24");

    FakeWindow typed;
    ASSERT_TRUE(typed.bitmap.Replace(test_support::MakeTyped(FIT_FLOAT, 4, 3)));
    // An unchanged generation shows that the FIT_FLOAT image was neither replaced nor converted.
    const std::uint64_t generation = typed.bitmap.Generation();
    guide_sample::mniAverageFltClick(typed);
    EXPECT_EQ(typed.bitmap.Generation(), generation);
    EXPECT_EQ(typed.repaints, 0);
    EXPECT_TRUE(typed.dialogs.messages.empty());
}

}  // namespace
