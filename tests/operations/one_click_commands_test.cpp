/*
 * Tests the one-click menu dispatcher `mnuFlipHorzClick`, its custom threshold prompt,
 * `InputThreshold` and `mnuInvertClick` against a `FakeWindow` that records panels, dialogs,
 * repaints and busy periods. Each dispatch case builds the expected image by running the matching
 * FreeImage call on a copy of the window's bitmap. It then runs the dispatcher and compares
 * pixels, size, depth, status panels and dialogs. Other tests check that the dispatcher's epilogue
 * still repaints and rewrites the depth panel when the library refuses an operation or the user
 * cancels or mistypes a threshold.
 */
#include "operations/one_click_commands.h"

#include "support/fake_window.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace {

using operations::OneClickCommand;
using pixels::BitmapPtr;
using platform::MessageIcon;
using test_support::FakeWindow;
using test_support::PixelAt;
using test_support::Rgb;

// A 24-bit image whose three channels vary with position; pixel (2, 1), for example, is red 65,
// green 49, blue 39, and the default 7x5 size keeps every channel below 256.
BitmapPtr Colour24(unsigned width = 7, unsigned height = 5)
{
    return test_support::MakeColour(width, height, 24, [](unsigned x, unsigned y) {
        return Rgb(std::uint8_t(x * 30 + 5), std::uint8_t(y * 40 + 9),
                   std::uint8_t((x * 11 + y * 17) & 0xFF));
    });
}

// A 256x2 grey image whose level equals its column, so every level from 0 to 255 appears twice.
BitmapPtr Ramp8()
{
    return test_support::MakeGrey8(256, 2, [](unsigned x, unsigned) { return x; });
}

// Wraps `FreeImage_Clone` in a `BitmapPtr` so every copy taken by a test is released with it.
BitmapPtr Clone(FIBITMAP* dib)
{
    return BitmapPtr(FreeImage_Clone(dib));
}

// What the library itself makes of a copy of the image.
using Oracle = std::function<BitmapPtr(FIBITMAP*)>;

// Adapts an in-place FreeImage call into an `Oracle` by running it on a clone, so the window's
// bitmap stays as it was; the BOOL result is dropped, so a refused call yields an unchanged copy.
Oracle InPlace(std::function<BOOL(FIBITMAP*)> op)
{
    return [op](FIBITMAP* dib) {
        BitmapPtr copy = Clone(dib);
        op(copy.get());
        return copy;
    };
}

// Adapts a converter that returns a new bitmap; a null result becomes an empty `BitmapPtr`, which
// the test's `ASSERT_TRUE(expected)` rejects.
Oracle Made(FIBITMAP* (*make)(FIBITMAP*))
{
    return [make](FIBITMAP* dib) { return BitmapPtr(make(dib)); };
}

// One menu item: its command (`nullopt` for a sender that matches no item), the image it starts
// from, the depth expected afterwards and the oracle that produces the expected pixels.
struct DispatchCase {
    std::string name;
    std::optional<OneClickCommand> command;
    std::function<BitmapPtr()> make;
    unsigned bpp;  // depth afterwards
    Oracle oracle;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class DispatcherCases : public testing::TestWithParam<DispatchCase> {};

// The size panel is preset and must survive, which shows the dispatcher rewrites only the depth
// panel for these items.
TEST_P(DispatcherCases, AppliesItsOperationThenRepaintsAndShowsTheDepth)
{
    const DispatchCase& c = GetParam();
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(c.make()));
    window.panels[DocumentWindow::kSizePanel] = "7x5";
    // The oracle must run before the dispatch, because the dispatcher replaces the window's
    // bitmap.
    const BitmapPtr expected = c.oracle(window.bitmap.Dib());
    ASSERT_TRUE(expected);

    // Every item, including a rotation or conversion, goes through this one entry point, with the
    // command choosing the branch.
    operations::mnuFlipHorzClick(window, c.command);

    FIBITMAP* dib = window.bitmap.Dib();
    EXPECT_EQ(FreeImage_GetBPP(dib), c.bpp);
    EXPECT_EQ(FreeImage_GetWidth(dib), FreeImage_GetWidth(expected.get()));
    EXPECT_EQ(FreeImage_GetHeight(dib), FreeImage_GetHeight(expected.get()));
    EXPECT_TRUE(test_support::SamePixels(dib, expected.get()));
    EXPECT_EQ(window.repaints, 1);
    // The depth panel carries the depth that was reached, so a conversion from 24 to 4 bits must
    // show 4.
    EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], QString("图像位深：%1").arg(c.bpp));
    EXPECT_EQ(window.panels[DocumentWindow::kSizePanel], "7x5");
    EXPECT_TRUE(window.dialogs.messages.empty());
    EXPECT_TRUE(window.dialogs.prompts.empty());
}

// `To24Bits` starts from the grey ramp, because the colour image is already 24 bits; `OtherSender`
// uses a plain clone as its oracle, since nothing may change; cases are named after their `name`
// field.
INSTANTIATE_TEST_SUITE_P(
    MenuItems, DispatcherCases,
    testing::Values(
        DispatchCase{"FlipHorz", OneClickCommand::mnuFlipHorz, [] { return Colour24(); }, 24,
                     InPlace(FreeImage_FlipHorizontal)},
        DispatchCase{"FlipVert", OneClickCommand::mnuFlipVert, [] { return Colour24(); }, 24,
                     InPlace(FreeImage_FlipVertical)},
        DispatchCase{"To4Bits", OneClickCommand::mnuTo4Bits, [] { return Colour24(); }, 4,
                     Made(FreeImage_ConvertTo4Bits)},
        DispatchCase{"To8Bits", OneClickCommand::mnuTo8Bits, [] { return Colour24(); }, 8,
                     Made(FreeImage_ConvertTo8Bits)},
        DispatchCase{"To16Bits555", OneClickCommand::mnuTo16Bits555, [] { return Colour24(); }, 16,
                     Made(FreeImage_ConvertTo16Bits555)},
        DispatchCase{"To16Bits565", OneClickCommand::mnuTo16Bits565, [] { return Colour24(); }, 16,
                     Made(FreeImage_ConvertTo16Bits565)},
        DispatchCase{"To24Bits", OneClickCommand::mnuTo24Bits, Ramp8, 24,
                     Made(FreeImage_ConvertTo24Bits)},
        DispatchCase{"To32Bits", OneClickCommand::mnuTo32Bits, [] { return Colour24(); }, 32,
                     Made(FreeImage_ConvertTo32Bits)},
        DispatchCase{"DitherFloydSteinberg", OneClickCommand::mnuDither, [] { return Colour24(); }, 1,
                     [](FIBITMAP* dib) { return BitmapPtr(FreeImage_Dither(dib, FID_FS)); }},
        DispatchCase{"QuantizeWu", OneClickCommand::mnuQuantize, [] { return Colour24(); }, 8,
                     [](FIBITMAP* dib) { return BitmapPtr(FreeImage_ColorQuantize(dib, FIQ_WUQUANT)); }},
        DispatchCase{"GrayScale", OneClickCommand::mnuGrayScale, [] { return Colour24(); }, 8,
                     Made(FreeImage_ConvertToGreyscale)},
        DispatchCase{"Clockwise", OneClickCommand::mnuClockwise, [] { return Colour24(); }, 24,
                     [](FIBITMAP* dib) { return BitmapPtr(FreeImage_Rotate(dib, -90.0, nullptr)); }},
        DispatchCase{"AntiClockwise", OneClickCommand::mnuAntiClockwise, [] { return Colour24(); }, 24,
                     [](FIBITMAP* dib) { return BitmapPtr(FreeImage_Rotate(dib, 90.0, nullptr)); }},
        // The submenu opening matches no item: only the epilogue runs.
        DispatchCase{"OtherSender", std::nullopt, [] { return Colour24(); }, 24, Clone}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

// Quarter turns on a 640x480 image with a 2x2 red marker in one corner: a clockwise turn must put
// the marker at (479, 0) and an anticlockwise one at (0, 639). The size panel keeps "640x480" even
// though the sides swap, and the busy state is entered once and left balanced.
TEST(QuarterTurns, SwapTheSidesTurnTheRightWayAndLeavePanelOneAlone)
{
    // A marker in the top-left corner shows the direction of the turn.
    const auto marked = [] {
        return test_support::MakeColour(640, 480, 24, [](unsigned x, unsigned y) {
            return x < 2 && y < 2 ? Rgb(255, 0, 0) : Rgb(0, 0, 80);
        });
    };
    struct Turn {
        OneClickCommand command;
        unsigned markerX;
        unsigned markerY;
    };
    // Each `Turn` pairs a command with where the red marker must land in the 480x640 result.
    for (const Turn turn : {Turn{OneClickCommand::mnuClockwise, 479, 0},
                            Turn{OneClickCommand::mnuAntiClockwise, 0, 639}}) {
        FakeWindow window;
        ASSERT_TRUE(window.bitmap.Replace(marked()));
        window.panels[DocumentWindow::kSizePanel] = "640x480";
        operations::mnuFlipHorzClick(window, turn.command);
        EXPECT_EQ(window.bitmap.GetWidth(), 480u);
        EXPECT_EQ(window.bitmap.GetHeight(), 640u);
        EXPECT_EQ(PixelAt(window.bitmap.Dib(), turn.markerX, turn.markerY).rgbRed, 255);
        EXPECT_EQ(window.panels[DocumentWindow::kSizePanel], "640x480");
        EXPECT_EQ(window.busyPeriods, 1);
        EXPECT_EQ(window.busyDepth, 0);
    }
}

// A 4-bit palette or 16-bit `FIT_UINT16` image cannot be rotated, and an 8-bit image cannot be
// quantised; the pixels stay the same, yet one repaint happens and the depth panel shows the
// unchanged depth.
TEST(Dispatcher, RefusedOperationsLeaveTheImageAndStillRunTheEpilogue)
{
    struct Refusal {
        OneClickCommand command;
        std::function<BitmapPtr()> make;
        QString depthText;
    };
    const Refusal refusals[] = {
        {OneClickCommand::mnuClockwise,
         [] { return test_support::MakePalette(6, 4, 4, [](unsigned x, unsigned) { return x; }); },
         "图像位深：4"},
        {OneClickCommand::mnuAntiClockwise,
         [] { return test_support::MakePalette(6, 4, 4, [](unsigned x, unsigned) { return x; }); },
         "图像位深：4"},
        {OneClickCommand::mnuClockwise, [] { return test_support::MakeTyped(FIT_UINT16, 6, 4); },
         "图像位深：16"},
        {OneClickCommand::mnuQuantize, Ramp8, "图像位深：8"},
    };
    for (const Refusal& r : refusals) {
        FakeWindow window;
        ASSERT_TRUE(window.bitmap.Replace(r.make()));
        // A copy taken before the dispatch is what "unchanged" is measured against.
        const BitmapPtr before = Clone(window.bitmap.Dib());
        operations::mnuFlipHorzClick(window, r.command);
        EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before.get()));
        EXPECT_EQ(window.repaints, 1);
        EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], r.depthText);
        EXPECT_TRUE(window.dialogs.messages.empty());
    }
}

// `answer` is the typed text, or `nullopt` for a cancelled prompt; `warns` says whether a range
// warning must follow.
struct ThresholdCase {
    std::string name;
    std::optional<QString> answer;
    int threshold;  // applied level, or -1 when the image must stay
    bool warns;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os)
{
    *os << c.name;
}

class CustomThresholdCases : public testing::TestWithParam<ThresholdCase> {};

TEST_P(CustomThresholdCases, AppliesValidLevelsAndWarnsOtherwise)
{
    const ThresholdCase& c = GetParam();
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(Ramp8()));
    const BitmapPtr before = Clone(window.bitmap.Dib());
    // The answer is queued before the dispatch, because the prompt is shown during it.
    window.dialogs.AnswerPrompt(c.answer);

    operations::mnuFlipHorzClick(window, OneClickCommand::mniCustomizedBinarize);

    ASSERT_EQ(window.dialogs.prompts.size(), 1u);
    EXPECT_EQ(window.dialogs.prompts[0].caption, "图像二值化");
    EXPECT_EQ(window.dialogs.prompts[0].label, "请输入二值化使用的阈值：");
    EXPECT_EQ(window.dialogs.prompts[0].initialText, "");
    // The expected image comes from `FreeImage_Threshold` on the saved copy at the same level, and
    // the depth must drop to 1.
    if (c.threshold >= 0) {
        const BitmapPtr expected(FreeImage_Threshold(before.get(), BYTE(c.threshold)));
        EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), expected.get()));
        EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], "图像位深：1");
    } else {
        EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before.get()));
        EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], "图像位深：8");
    }
    if (c.warns) {
        ASSERT_EQ(window.dialogs.messages.size(), 1u);
        EXPECT_EQ(window.dialogs.messages[0].text, "阈值只能为[0, 255]之间的整数！");
        EXPECT_EQ(window.dialogs.messages[0].caption, "");
        EXPECT_EQ(window.dialogs.messages[0].icon, MessageIcon::kWarning);
    } else {
        EXPECT_TRUE(window.dialogs.messages.empty());
    }
    EXPECT_EQ(window.repaints, 1);  // the epilogue runs after a cancel or a warning too
}

// A leading blank and a "0x" prefix are accepted ("0x80" gives 128), while a trailing blank, text,
// an empty answer or anything outside 0 to 255 warns; a cancel neither changes the image nor
// warns.
INSTANTIATE_TEST_SUITE_P(
    Answers, CustomThresholdCases,
    testing::Values(ThresholdCase{"Middle", "128", 128, false}, ThresholdCase{"Zero", "0", 0, false},
                    ThresholdCase{"Top", "255", 255, false},
                    ThresholdCase{"LeadingBlank", " 12", 12, false},
                    ThresholdCase{"Hexadecimal", "0x80", 128, false},
                    ThresholdCase{"TrailingBlank", "12 ", -1, true},
                    ThresholdCase{"AboveRange", "256", -1, true},
                    ThresholdCase{"MinusOne", "-1", -1, true}, ThresholdCase{"Negative", "-5", -1, true},
                    ThresholdCase{"Word", "abc", -1, true}, ThresholdCase{"Empty", "", -1, true},
                    ThresholdCase{"Cancelled", std::nullopt, -1, false}),
    [](const testing::TestParamInfo<ThresholdCase>& info) { return info.param.name; });

// At 128 the boundary level itself turns white: columns 0 and 127 are black, 128 and 255 white.
TEST(CustomThreshold, At128LevelsBelowTurnBlackAndTheRestWhite)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(Ramp8()));
    window.dialogs.AnswerPrompt("128");
    operations::mnuFlipHorzClick(window, OneClickCommand::mniCustomizedBinarize);
    ASSERT_EQ(window.bitmap.GetBitsPerPixel(), 1u);
    for (unsigned x : {0u, 127u}) {
        EXPECT_EQ(PixelAt(window.bitmap.Dib(), x, 0).rgbRed, 0) << x;
    }
    for (unsigned x : {128u, 255u}) {
        EXPECT_EQ(PixelAt(window.bitmap.Dib(), x, 0).rgbRed, 255) << x;
    }
}

// `InputThreshold` returns any integer without a range check (99999, -300), -1 for text that is
// not an integer such as "12.5", and `nullopt` on cancel; it shows no message itself, so warning
// about the range is left to its caller.
TEST(InputThreshold, GivesTheIntegerWhateverItsSizeMinusOneForTextNothingForCancel)
{
    test_support::RecordingDialogs dialogs;
    dialogs.AnswerPrompt("99999");
    dialogs.AnswerPrompt("-300");
    dialogs.AnswerPrompt("12.5");
    dialogs.AnswerPrompt(std::nullopt);
    EXPECT_EQ(operations::InputThreshold(dialogs), 99999);
    EXPECT_EQ(operations::InputThreshold(dialogs), -300);
    EXPECT_EQ(operations::InputThreshold(dialogs), -1);
    EXPECT_EQ(operations::InputThreshold(dialogs), std::nullopt);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Inversion maps level v to 255 - v, so column 10 becomes 245 and column 255 becomes 0; it
// repaints once and leaves every status panel empty.
TEST(Invert, InvertsAndRepaintsWithoutTouchingTheStatusBar)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(Ramp8()));
    operations::mnuInvertClick(window);
    EXPECT_EQ(PixelAt(window.bitmap.Dib(), 10, 0).rgbRed, 245);
    EXPECT_EQ(PixelAt(window.bitmap.Dib(), 255, 1).rgbRed, 0);
    EXPECT_EQ(window.repaints, 1);
    for (const QString& text : window.panels) {
        EXPECT_TRUE(text.isEmpty());
    }
}

}  // namespace
