/*
 * Tests the salt-and-pepper command mniSaltPepperClick against a FakeWindow whose dialogs answer
 * the density prompt with a scripted reply. A refusal (cancel, text that is not a number, a
 * density out of range) must leave the pixels, depth panel and repaint count untouched. For
 * accepted densities the expected image is built independently: the original is converted to 24
 * bits, and NoiseCount and DrawNoiseWrite are replayed from a RandomSource seeded like the one
 * handed to the command. Further cases pin a density that yields no writes, an image that cannot
 * be converted, and coverage of the last column and top row.
 */
#include "operations/noise_command.h"

#include "operations/salt_pepper_noise.h"
#include "platform/number_parse.h"
#include "support/fake_window.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using pixels::BitmapPtr;
using platform::MessageIcon;
using test_support::FakeWindow;

// The gradient 60 + 7x + 3y gives neighbouring pixels different levels, so a shifted or stray
// write shows up in SamePixels; on 10x10 the levels run from 60 to 150.
BitmapPtr Grey8(unsigned width, unsigned height)
{
    return test_support::MakeGrey8(
        width, height, [](unsigned x, unsigned y) { return std::uint8_t(60 + x * 7 + y * 3); });
}

// answer is the reply to the prompt, with nullopt standing for Cancel; caption is compared only
// when text is not empty.
struct RefusalCase {
    std::string name;
    std::optional<QString> answer;
    QString text;  // empty: silent
    QString caption;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoiseRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(NoiseRefusals, ChangeNothingAndRepaintNothing)
{
    const RefusalCase& c = GetParam();
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(Grey8(10, 10)));
    // This is a clone rather than the window's own bitmap, so the comparison still holds if the
    // command replaces the image object.
    const BitmapPtr before(FreeImage_Clone(window.bitmap.Dib()));
    window.dialogs.AnswerPrompt(c.answer);
    platform::RandomSource random(1);

    operations::mniSaltPepperClick(window, random);

    ASSERT_EQ(window.dialogs.prompts.size(), 1u);
    EXPECT_EQ(window.dialogs.prompts[0].caption, "椒盐噪声");
    EXPECT_EQ(window.dialogs.prompts[0].label, "请输入椒盐噪声密度：");
    // The prompt opens with no suggested density.
    EXPECT_EQ(window.dialogs.prompts[0].initialText, "");
    EXPECT_EQ(window.bitmap.GetBitsPerPixel(), 8u);
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before.get()));
    EXPECT_EQ(window.repaints, 0);
    // An empty depth panel shows the command returned before any conversion; the accepted runs
    // below always write it.
    EXPECT_TRUE(window.panels[DocumentWindow::kDepthPanel].isEmpty());
    if (c.text.isEmpty()) {
        EXPECT_TRUE(window.dialogs.messages.empty());
    } else {
        ASSERT_EQ(window.dialogs.messages.size(), 1u);
        EXPECT_EQ(window.dialogs.messages[0].text, c.text);
        EXPECT_EQ(window.dialogs.messages[0].caption, c.caption);
        EXPECT_EQ(window.dialogs.messages[0].icon, MessageIcon::kWarning);
    }
}

const QString kNotANumber = "密度应当为有效浮点值";
const QString kOutOfRange = "密度应当为[0, 1]之间的有效浮点值";

// Words and empty text get the not-a-number message with an empty caption. Zero, anything above 1
// and negatives get the range message with a caption. The accepted densities are therefore above 0
// and up to 1, with "1" itself accepted in the SaltPepper tests.
INSTANTIATE_TEST_SUITE_P(Answers, NoiseRefusals,
                         testing::Values(RefusalCase{"Cancelled", std::nullopt, "", ""},
                                         RefusalCase{"Word", "dense", kNotANumber, ""},
                                         RefusalCase{"Empty", "", kNotANumber, ""},
                                         RefusalCase{"Zero", "0", kOutOfRange, "错误"},
                                         RefusalCase{"JustAboveOne", "1.0000001", kOutOfRange, "错误"},
                                         RefusalCase{"Negative", "-0.5", kOutOfRange, "错误"}),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return info.param.name;
                         });

// Each case pairs an image maker with a density. Unary + turns each captureless lambda into a
// plain function pointer, so the array holds a single type.
TEST(SaltPepper, WritesExactlyTheDrawnPixelsInBlackOrWhite)
{
    struct Case {
        BitmapPtr (*make)();
        QString density;
    };
    const Case cases[] = {
        {+[] { return Grey8(10, 10); }, "1"},
        {+[] { return Grey8(10, 10); }, "0.3"},
        {+[] {
             return test_support::MakeColour(64, 48, 24, [](unsigned x, unsigned y) {
                 return test_support::Rgb(BYTE(x), BYTE(y), 77);
             });
         },
         "0.7"},
        {+[] {
             return test_support::MakeColour(
                 3, 3, 24, [](unsigned, unsigned) { return test_support::Rgb(1, 2, 3); });
         },
         "0.12"},
        {+[] {
             return test_support::MakePalette(9, 7, 8, [](unsigned x, unsigned y) { return x * 9 + y; });
         },
         "0.5"},
        // The alpha channel goes with the conversion to 24 bits.
        {+[] {
             return test_support::MakeColour(6, 5, 32, [](unsigned x, unsigned) {
                 return test_support::Rgb(9, 99, 199, BYTE(x * 40));
             });
         },
         "1"},
        {+[] { return Grey8(1, 12); }, "1"},
        {+[] { return Grey8(12, 1); }, "1"},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        ASSERT_TRUE(window.bitmap.Replace(c.make()));
        const unsigned width = window.bitmap.GetWidth();
        const unsigned height = window.bitmap.GetHeight();
        // The expected image: the 24-bit original with the same draws
        // replayed from an identically seeded generator.
        const BitmapPtr expected(FreeImage_ConvertTo24Bits(window.bitmap.Dib()));
        double density = 0;
        ASSERT_TRUE(platform::TryStrToFloat(c.density, density, '.'));
        platform::RandomSource replay(99);
        // The width × height product is taken in 64 bits before the multiplication.
        const std::int64_t count = operations::NoiseCount(std::int64_t(width) * height, density);
        for (std::int64_t i = 0; i < count; ++i) {
            const operations::NoiseWrite write = operations::DrawNoiseWrite(replay, width, height);
            const BYTE level = write.white ? 255 : 0;
            // RGBQUAD's order is blue, green, red, reserved, but a grey level makes that order
            // irrelevant.
            RGBQUAD colour{level, level, level, 0};
            ASSERT_TRUE(FreeImage_SetPixelColor(expected.get(), write.x, write.y, &colour));
        }

        // This uses the same seed 99 as replay, so the pixels match only if the command draws its
        // writes in the same order and number.
        platform::RandomSource random(99);
        window.dialogs.AnswerPrompt(c.density);
        const std::uint64_t generation = window.bitmap.Generation();
        operations::mniSaltPepperClick(window, random);

        EXPECT_EQ(window.bitmap.GetBitsPerPixel(), 24u);
        EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), expected.get()))
            << width << "x" << height;
        EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], "图像位深：24");
        EXPECT_EQ(window.repaints, 1);
        EXPECT_TRUE(window.dialogs.messages.empty());
        EXPECT_EQ(window.busyPeriods, 1);
        // A busyDepth back at 0 shows that the busy cursor was released when the command finished.
        EXPECT_EQ(window.busyDepth, 0);
        // The image object knows it changed, so the view redraws it.
        EXPECT_NE(window.bitmap.Generation(), generation);
        // The generator has been used for exactly the draws of `count` writes.
        EXPECT_EQ(random.Range(0, 1 << 30), replay.Range(0, 1 << 30));
    }
}

// The unchanged 8-bit image shows that 0.001 over 100 pixels yields no writes. The command then
// skips the conversion and the depth panel, yet still repaints.
TEST(SaltPepper, ADensityTooSmallForOneWriteKeepsTheDepthButRepaints)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(Grey8(10, 10)));
    const BitmapPtr before(FreeImage_Clone(window.bitmap.Dib()));
    window.dialogs.AnswerPrompt("0.001");
    platform::RandomSource random(3);
    operations::mniSaltPepperClick(window, random);
    EXPECT_EQ(window.bitmap.GetBitsPerPixel(), 8u);
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before.get()));
    EXPECT_TRUE(window.panels[DocumentWindow::kDepthPanel].isEmpty());
    EXPECT_EQ(window.repaints, 1);
    EXPECT_TRUE(window.dialogs.messages.empty());
}

// A FIT_FLOAT image cannot be converted, so its pixels stay. The depth panel still shows 32, the
// bits of one float sample, and a repaint happens without any message.
TEST(SaltPepper, AnImageThatCannotBecome24BitsStaysAsItWas)
{
    FakeWindow window;
    ASSERT_TRUE(window.bitmap.Replace(test_support::MakeTyped(FIT_FLOAT, 5, 4)));
    const BitmapPtr before(FreeImage_Clone(window.bitmap.Dib()));
    window.dialogs.AnswerPrompt("1");
    platform::RandomSource random(4);
    operations::mniSaltPepperClick(window, random);
    EXPECT_EQ(window.bitmap.GetImageType(), FIT_FLOAT);
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), before.get()));
    EXPECT_EQ(window.panels[DocumentWindow::kDepthPanel], "图像位深：32");
    EXPECT_EQ(window.repaints, 1);
    EXPECT_TRUE(window.dialogs.messages.empty());
}

TEST(SaltPepper, FullDensityCoversTheLastColumnAndTopRowToo)
{
    // A mid-grey image: after enough writes every corner has turned black or
    // white, including the rightmost column and the top row.
    FakeWindow window;
    ASSERT_TRUE(
        window.bitmap.Replace(test_support::MakeGrey8(2, 2, [](unsigned, unsigned) { return 128; })));
    platform::RandomSource random(11);
    // Twenty runs at density 1 on four pixels, with a fixed seed 11, so the outcome repeats from
    // run to run. After the first run the image is 24-bit and later runs write into that.
    for (int run = 0; run < 20; ++run) {
        window.dialogs.AnswerPrompt("1");
        operations::mniSaltPepperClick(window, random);
    }
    // 128 can survive only where no write ever landed, because every write is 0 or 255; on a grey
    // image rgbRed carries that level.
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 2; ++x)
            EXPECT_NE(test_support::PixelAt(window.bitmap.Dib(), x, y).rgbRed, 128) << x << "," << y;
}

// That each run draws a fresh pattern is tested through the main window,
// which hands the command the program's one generator (shell tests), and
// that each run of the program is seeded apart in the platform tests.

}  // namespace
