/*
 * Tests the prompt-driven commands (gamma, rotation by any angle and rescaling with three filters)
 * and their helpers `ScaledSize` and `RescaleFilter`. Each test queues an answer in the
 * `FakeWindow` dialogs, runs a command and checks the prompt text, the pixels against FreeImage,
 * the status panels, repaints, busy periods and messages. A cancelled, mistyped or out-of-range
 * answer must leave the image, the panels and the repaint count untouched. An answer that is
 * accepted but that the library then refuses still repaints.
 */
#include "operations/parameterised_commands.h"

#include "support/fake_window.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using operations::RescaleItem;
using pixels::BitmapPtr;
using platform::MessageIcon;
using test_support::FakeWindow;
using test_support::PixelAt;

// Alternates `level` and `level + 1` by column, so the image is not flat.
BitmapPtr Grey(unsigned width, unsigned height, std::uint8_t level = 128)
{
    return test_support::MakeGrey8(
        width, height, [level](unsigned x, unsigned) { return std::uint8_t(level + x % 2); });
}

BitmapPtr Clone(FIBITMAP* dib)
{
    return BitmapPtr(FreeImage_Clone(dib));
}

// Everything a refused or cancelled prompt must leave as it was.
void ExpectUntouched(const FakeWindow& window, FIBITMAP* before)
{
    // "Untouched" means the same pixels and depth, no repaint, and every panel still as empty as a
    // fresh `FakeWindow` leaves it.
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before));
    EXPECT_EQ(FreeImage_GetBPP(window.bitmap.Dib()), FreeImage_GetBPP(before));
    EXPECT_EQ(window.repaints, 0);
    for (const QString& text : window.panels) {
        EXPECT_TRUE(text.isEmpty());
    }
}

void ExpectOneWarning(const FakeWindow& window, const QString& text)
{
    // Exactly one message, with an empty caption and the warning icon.
    ASSERT_EQ(window.dialogs.messages.size(), 1u);
    EXPECT_EQ(window.dialogs.messages[0].text, text);
    EXPECT_EQ(window.dialogs.messages[0].caption, "");
    EXPECT_EQ(window.dialogs.messages[0].icon, MessageIcon::kWarning);
}

void ExpectPrompt(const FakeWindow& window, const QString& caption, const QString& label)
{
    // Exactly one prompt, with the given caption and label and an empty initial text.
    ASSERT_EQ(window.dialogs.prompts.size(), 1u);
    EXPECT_EQ(window.dialogs.prompts[0].caption, caption);
    EXPECT_EQ(window.dialogs.prompts[0].label, label);
    EXPECT_EQ(window.dialogs.prompts[0].initialText, "");
}

// Answers that must change nothing at all, per command.
struct RefusalCase {
    std::string name;
    std::optional<QString> answer;
    // `answer` is `nullopt` for a cancelled prompt.
    QString warning;  // empty: silent
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs one refusal against a 100x100 grey image; `command` is the menu handler under test.
void RunRefusal(const RefusalCase& c, void (*command)(FakeWindow&))
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(Grey(100, 100)));
    const BitmapPtr before = Clone(window.bitmap.Dib());
    window.dialogs.AnswerPrompt(c.answer);
    command(window);
    ExpectUntouched(window, before.get());
    if (c.warning.isEmpty())
        EXPECT_TRUE(window.dialogs.messages.empty());
    else
        ExpectOneWarning(window, c.warning);
}

class GammaRefusals : public testing::TestWithParam<RefusalCase> {};
// "0" is refused without a warning, while text, an empty answer or "1e-310" warns; 1 / 1e-310 is
// about 1e310, above the largest double.
TEST_P(GammaRefusals, ChangeNothing)
{
    RunRefusal(GetParam(), [](FakeWindow& w) { operations::mniGammaCorrectClick(w); });
}
INSTANTIATE_TEST_SUITE_P(
    Answers, GammaRefusals,
    testing::Values(RefusalCase{"Cancelled", std::nullopt, ""}, RefusalCase{"Zero", "0", ""},
                    RefusalCase{"Word", "abc", "Gamma值只能是有效整数或小数！"},
                    RefusalCase{"Empty", "", "Gamma值只能是有效整数或小数！"},
                    RefusalCase{"ReciprocalOverflows", "1e-310", "Gamma值只能是有效整数或小数！"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

class RotateRefusals : public testing::TestWithParam<RefusalCase> {};
// A cancel is silent, while text that is not a number or an empty answer warns.
TEST_P(RotateRefusals, ChangeNothing)
{
    RunRefusal(GetParam(), [](FakeWindow& w) { operations::mniRotateXClick(w); });
}
INSTANTIATE_TEST_SUITE_P(Answers, RotateRefusals,
                         testing::Values(RefusalCase{"Cancelled", std::nullopt, ""},
                                         RefusalCase{"Word", "ninety", "角度只能是有效数字！"},
                                         RefusalCase{"Empty", "", "角度只能是有效数字！"}),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return info.param.name;
                         });

class RescaleRefusals : public testing::TestWithParam<RefusalCase> {};
// The accepted factor excludes zero and negatives and stops at 10, which the rescale test below
// accepts.
TEST_P(RescaleRefusals, ChangeNothing)
{
    RunRefusal(GetParam(),
               [](FakeWindow& w) { operations::mniRescaleBilinearClick(w, RescaleItem::mniBiCubic); });
}
INSTANTIATE_TEST_SUITE_P(
    Answers, RescaleRefusals,
    testing::Values(RefusalCase{"Cancelled", std::nullopt, ""},
                    RefusalCase{"Word", "half", "缩放比例只能是[0, 10]内的有效浮点数！"},
                    RefusalCase{"Zero", "0", "缩放比例只能是[0, 10]内的有效浮点数！"},
                    RefusalCase{"Negative", "-2", "缩放比例只能是[0, 10]内的有效浮点数！"},
                    RefusalCase{"AboveTen", "10.5", "缩放比例只能是[0, 10]内的有效浮点数！"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The typed value acts as the exponent: with "2", 128/255 squared times 255 is about 64.3, giving
// 64. With "0.5", the square root of 64/255 times 255 is about 127.7, giving 128. "1" and "-1"
// both leave 77. Status panels stay empty.
TEST(Gamma, TheTypedValueIsTheExponentOfThePowerLaw)
{
    struct Case {
        QString answer;
        std::uint8_t level;
        std::uint8_t expected;
    };
    for (const Case& c :
         {Case{"2", 128, 64}, Case{"0.5", 64, 128}, Case{"1", 77, 77}, Case{"-1", 77, 77}}) {
        FakeWindow window;
        ASSERT_TRUE(window.bitmap.Replace(
            test_support::MakeGrey8(3, 2, [&](unsigned, unsigned) { return c.level; })));
        window.dialogs.AnswerPrompt(c.answer);
        operations::mniGammaCorrectClick(window);
        ExpectPrompt(window, "幂律变换", "请输入Gamma值：");
        EXPECT_EQ(PixelAt(window.bitmap.Dib(), 1, 1).rgbRed, c.expected) << c.answer.toStdString();
        EXPECT_EQ(window.repaints, 1);  // also after the library refused a negative gamma
        EXPECT_TRUE(window.dialogs.messages.empty());
        for (const QString& text : window.panels) {
            EXPECT_TRUE(text.isEmpty());
        }
    }
}

// Turns by 0, 360 or 90 degrees keep a 100x100 square; 45 degrees grows both sides to about 100·√2
// ≈ 141.4, so the tolerance is 1. The size panel is not refreshed and the depth panel stays empty.
TEST(RotateX, TurnsByAnyAngleAndLeavesTheStatusBar)
{
    struct Case {
        QString answer;
        unsigned width;
        unsigned height;
    };
    // 45 degrees: the turned square's diagonal, 100·√2, fits in both directions.
    for (const Case& c :
         {Case{"0", 100, 100}, Case{"360", 100, 100}, Case{"90", 100, 100}, Case{"45", 142, 142}}) {
        FakeWindow window;
        ASSERT_TRUE(window.bitmap.Replace(test_support::MakeColour(
            100, 100, 24, [](unsigned, unsigned) { return test_support::Rgb(200, 200, 200); })));
        window.panels[DocumentWindow::kSizePanel] = "100x100";
        window.dialogs.AnswerPrompt(c.answer);
        operations::mniRotateXClick(window);
        ExpectPrompt(window, "任意角度旋转", "请输入旋转角度：");
        EXPECT_NEAR(window.bitmap.GetWidth(), c.width, 1.0) << c.answer.toStdString();
        EXPECT_NEAR(window.bitmap.GetHeight(), c.height, 1.0) << c.answer.toStdString();
        EXPECT_EQ(window.panels[DocumentWindow::kSizePanel], "100x100");
        EXPECT_TRUE(window.panels[DocumentWindow::kDepthPanel].isEmpty());
        EXPECT_EQ(window.repaints, 1);
        EXPECT_EQ(window.busyPeriods, 1);
    }
}

// The corners outside the turned square are black, while its middle keeps the grey of 200.
TEST(RotateX, FortyFiveDegreesLeavesBlackCorners)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(test_support::MakeColour(
        100, 100, 24, [](unsigned, unsigned) { return test_support::Rgb(200, 200, 200); })));
    window.dialogs.AnswerPrompt("45");
    operations::mniRotateXClick(window);
    const RGBQUAD corner = PixelAt(window.bitmap.Dib(), 0, 0);
    EXPECT_EQ(corner.rgbRed + corner.rgbGreen + corner.rgbBlue, 0);
    const unsigned middle = window.bitmap.GetWidth() / 2;
    EXPECT_EQ(PixelAt(window.bitmap.Dib(), middle, middle).rgbRed, 200);
}

// A 4-bit palette image and a 16-bit 565 image stay as they were but are still repainted once,
// with no message. The unary `+` turns each captureless lambda into a function pointer, so both
// fit one list.
TEST(RotateX, FourAndSixteenBitImagesStayAsTheyWere)
{
    for (BitmapPtr (*make)() :
         {+[] { return test_support::MakePalette(8, 6, 4, [](unsigned x, unsigned) { return x; }); },
          +[] { return BitmapPtr(FreeImage_ConvertTo16Bits565(Grey(8, 6).get())); }}) {
        FakeWindow window;
        ASSERT_TRUE(window.bitmap.Replace(make()));
        const BitmapPtr before = Clone(window.bitmap.Dib());
        window.dialogs.AnswerPrompt("90");
        operations::mniRotateXClick(window);
        EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before.get()));
        EXPECT_EQ(window.repaints, 1);
        EXPECT_TRUE(window.dialogs.messages.empty());
    }
}

TEST(ScaledSize, RoundsTheExactProductHalvesToEven)
{
    struct Case {
        unsigned size;
        double factor;
        unsigned expected;
    };
    for (const Case& c : {Case{5, 0.5, 2}, Case{7, 0.5, 4}, Case{10, 0.35, 3}, Case{30, 10.0, 300},
                          Case{3, 0.5, 2}, Case{100, 0.001, 0}, Case{100, 0.006, 1}})
        EXPECT_EQ(operations::ScaledSize(c.size, c.factor), c.expected) << c.size << " x " << c.factor;
}

TEST(RescaleFilter, EachMenuItemHasItsOwnFilter)
{
    // Each rescale menu item maps to its own FreeImage filter.
    EXPECT_EQ(operations::RescaleFilter(RescaleItem::mniRescaleBilinear), FILTER_BILINEAR);
    EXPECT_EQ(operations::RescaleFilter(RescaleItem::mniBiCubic), FILTER_BICUBIC);
    EXPECT_EQ(operations::RescaleFilter(RescaleItem::mniLanczos), FILTER_LANCZOS3);
}

// Scaling 30x20 by "10" must give 300x200 with the same pixels as `FreeImage_Rescale` using that
// item's filter. It rewrites the size panel, leaves the depth panel empty, keeps the busy state
// balanced and shows one information message.
TEST(Rescale, EachItemScalesWithItsFilterAndReportsSuccess)
{
    struct Case {
        RescaleItem item;
        FREE_IMAGE_FILTER filter;
    };
    for (const auto [item, filter] : {Case{RescaleItem::mniRescaleBilinear, FILTER_BILINEAR},
                                      Case{RescaleItem::mniBiCubic, FILTER_BICUBIC},
                                      Case{RescaleItem::mniLanczos, FILTER_LANCZOS3}}) {
        FakeWindow window;
        ASSERT_TRUE(window.bitmap.Replace(test_support::MakeGrey8(
            30, 20, [](unsigned x, unsigned y) { return std::uint8_t((x * 37 + y * 91) & 0xFF); })));
        // The expected image is built before the command replaces the bitmap.
        const BitmapPtr expected(FreeImage_Rescale(window.bitmap.Dib(), 300, 200, filter));
        window.dialogs.AnswerPrompt("10");
        operations::mniRescaleBilinearClick(window, item);
        ExpectPrompt(window, "图像缩放", "请输入缩放比例");
        EXPECT_EQ(window.bitmap.GetWidth(), 300u);
        EXPECT_EQ(window.bitmap.GetHeight(), 200u);
        EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), expected.get()));
        EXPECT_EQ(window.panels[DocumentWindow::kSizePanel], "300x200");
        EXPECT_TRUE(window.panels[DocumentWindow::kDepthPanel].isEmpty());
        EXPECT_EQ(window.repaints, 1);
        EXPECT_EQ(window.busyPeriods, 1);
        EXPECT_EQ(window.busyDepth, 0);
        ASSERT_EQ(window.dialogs.messages.size(), 1u);
        EXPECT_EQ(window.dialogs.messages[0].text, "缩放成功！");
        EXPECT_EQ(window.dialogs.messages[0].caption, "");
        EXPECT_EQ(window.dialogs.messages[0].icon, MessageIcon::kInformation);
    }
}

// "0.001" passes the factor check, but `ScaledSize` gives 0 for each side, so the image stays. The
// size panel is still refreshed to "100x100", one repaint follows, and no success message appears.
TEST(Rescale, ToNothingIsRefusedWithoutASuccessMessage)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(Grey(100, 100)));
    const BitmapPtr before = Clone(window.bitmap.Dib());
    window.dialogs.AnswerPrompt("0.001");
    operations::mniRescaleBilinearClick(window, RescaleItem::mniRescaleBilinear);
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before.get()));
    EXPECT_EQ(window.panels[DocumentWindow::kSizePanel], "100x100");
    EXPECT_EQ(window.repaints, 1);
    EXPECT_TRUE(window.dialogs.messages.empty());
}

// Scaling a 1-bit 8x4 image by 2 gives an 8-bit 16x8 one; the size panel follows, but the preset
// depth text still reads 1.
TEST(Rescale, OneBitImagesBecomeEightBitGreyWithoutTouchingPanelTwo)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(
        test_support::MakePalette(8, 4, 1, [](unsigned x, unsigned) { return x % 2; })));
    window.panels[DocumentWindow::kDepthPanel] = "图像位深：1";
    window.dialogs.AnswerPrompt("2");
    operations::mniRescaleBilinearClick(window, RescaleItem::mniLanczos);
    EXPECT_EQ(window.bitmap.GetBitsPerPixel(), 8u);
    EXPECT_EQ(window.panels[DocumentWindow::kSizePanel], "16x8");
    EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], "图像位深：1");
}

}  // namespace
