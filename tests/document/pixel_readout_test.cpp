/*
 * Checks the text PixelReadout gives for one pixel of images of many depths and sample types. Each
 * ReadoutCase builds its own image, names a position and gives the exact expected string, and the
 * parameterised test compares the readout with it. The position is printed first, followed by
 * channel values that depend on the image kind. A position outside the image, or a null image,
 * gives an empty string. Typed builds the non-standard sample types directly, because the shared
 * test helpers only build standard bitmaps.
 */
#include "document/pixel_readout.h"

#include "support/test_images.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using document::PixelReadout;
using pixels::BitmapPtr;
using test_support::Rgb;

// A non-standard image of 3 x 2 whose top-right pixel (2, 0) is set by `set`
// and every other sample is zero.
template <typename T>
BitmapPtr Typed(FREE_IMAGE_TYPE type, const std::function<void(T&)>& set)
{
    // A 3 x 2 image, so its scan lines are indices 0 and 1 and index 1 is the top row.
    BitmapPtr dib(FreeImage_AllocateT(type, 3, 2));
    for (unsigned row = 0; row < 2; ++row)
        for (unsigned x = 0; x < 3; ++x)
            reinterpret_cast<T*>(FreeImage_GetScanLine(dib.get(), int(row)))[x] = T{};
    // Scan line 1 is the top row.
    set(reinterpret_cast<T*>(FreeImage_GetScanLine(dib.get(), 1))[2]);
    // Every sample is set to T{} before the one pixel is written, so OtherFloatPixelIsZero can
    // count on reading exactly zero.
    return dib;
}

// make runs inside the test body rather than at instantiation, so each case gets a new image and
// failures show up in that case.
struct ReadoutCase {
    std::string name;
    std::function<BitmapPtr()> make;
    unsigned x, y;
    QString expected;
};

// Lets Google Test print a case by its name in failure output instead of dumping the bytes of the
// struct.
void PrintTo(const ReadoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class PixelReadoutCases : public testing::TestWithParam<ReadoutCase> {};

TEST_P(PixelReadoutCases, ShowsThePositionAndTheValueOfItsKind)
{
    const ReadoutCase& c = GetParam();
    const BitmapPtr dib = c.make();
    ASSERT_TRUE(dib);
    EXPECT_EQ(PixelReadout(dib.get(), c.x, c.y), c.expected);
}

// Traced for (2, 1): red 100 + 80 + 1 = 181, green 200 + 2 = 202, blue 210 + 3 = 213. For (3, 2):
// 222, 204, 216, and alpha 30 + 2 = 32, which only the 32-bit image keeps.
const auto kColourRamp = [](unsigned x, unsigned y) {
    return Rgb(std::uint8_t(100 + x * 40 + y), std::uint8_t(200 + y * 2), std::uint8_t(210 + y * 3),
               std::uint8_t(x * 10 + y));
};

INSTANTIATE_TEST_SUITE_P(
    Kinds, PixelReadoutCases,
    testing::Values(
        ReadoutCase{"Colour24", [] { return test_support::MakeColour(4, 3, 24, kColourRamp); }, 2, 1,
                    "(2, 1)  R 181  G 202  B 213"},
        ReadoutCase{"Colour32WithAlpha", [] { return test_support::MakeColour(4, 3, 32, kColourRamp); },
                    3, 2, "(3, 2)  R 222  G 204  B 216  A 32"},
        // y counts from the top although scan lines are stored bottom-up.
        ReadoutCase{"Grey8TopRow",
                    [] {
                        // A column one pixel wide with 10 at y = 0 and 11 at y = 1, so reading 10
                        // at (0, 0) shows y is counted from the top.
                        return test_support::MakeGrey8(
                            1, 2, [](unsigned, unsigned y) { return std::uint8_t(10 + y); });
                    },
                    0, 0, QStringLiteral("(0, 0)  灰度 10")},
        ReadoutCase{"Palette8",
                    [] {
                        // Only (1, 2) has index 200; the expected R, G, B are that entry of the
                        // palette the helper builds.
                        return test_support::MakePalette(
                            3, 3, 8, [](unsigned x, unsigned y) { return x == 1 && y == 2 ? 200 : 0; });
                    },
                    1, 2, QStringLiteral("(1, 2)  索引 200  R 243  G 215  B 29")},
        ReadoutCase{"Palette4",
                    [] {
                        // At x = 1 the index is 1 * 5 = 5, which fits the 4-bit range of 0 to 15.
                        return test_support::MakePalette(3, 3, 4,
                                                         [](unsigned x, unsigned) { return x * 5; });
                    },
                    1, 0, QStringLiteral("(1, 0)  索引 5  R 196  G 190  B 204")},
        ReadoutCase{"Palette1",
                    [] {
                        // Nine 1-bit pixels need two bytes per row, so index 1 at x = 8 sits in
                        // the second byte.
                        return test_support::MakePalette(9, 1, 1,
                                                         [](unsigned x, unsigned) { return x == 8; });
                    },
                    8, 0, QStringLiteral("(8, 0)  索引 1  R 48  G 242  B 96")},
        // Each 5- or 6-bit channel widened to 8 bits as the library does:
        // green 128 keeps 32 of 63 steps, shown as 129.
        ReadoutCase{"Colour565",
                    [] {
                        // Red 255 keeps all 31 steps and widens back to 255, and blue 0 stays 0.
                        const BitmapPtr colour = test_support::MakeColour(
                            2, 2, 24, [](unsigned, unsigned) { return Rgb(255, 128, 0); });
                        return BitmapPtr(FreeImage_ConvertTo16Bits565(colour.get()));
                    },
                    1, 1, "(1, 1)  R 255  G 129  B 0"},
        ReadoutCase{"Grey16", [] { return Typed<WORD>(FIT_UINT16, [](WORD& v) { v = 40000; }); }, 2, 0,
                    QStringLiteral("(2, 0)  灰度 40000")},
        ReadoutCase{"SignedInt32", [] { return Typed<LONG>(FIT_INT32, [](LONG& v) { v = -70000; }); }, 2,
                    0, QStringLiteral("(2, 0)  灰度 -70000")},
        ReadoutCase{"Float", [] { return Typed<float>(FIT_FLOAT, [](float& v) { v = 0.25f; }); }, 2, 0,
                    QStringLiteral("(2, 0)  灰度 0.25")},
        ReadoutCase{"OtherFloatPixelIsZero",
                    [] { return Typed<float>(FIT_FLOAT, [](float& v) { v = 0.25f; }); }, 2, 1,
                    QStringLiteral("(2, 1)  灰度 0")},
        ReadoutCase{"Rgb16",
                    [] {
                        // Blue 65535 is the top of the 16-bit range, shown in full rather than
                        // scaled down to 8 bits.
                        return Typed<FIRGB16>(FIT_RGB16, [](FIRGB16& v) { v = {1000, 2000, 65535}; });
                    },
                    2, 0, "(2, 0)  R 1000  G 2000  B 65535"},
        ReadoutCase{
            "RgbaFloat",
            [] { return Typed<FIRGBAF>(FIT_RGBAF, [](FIRGBAF& v) {
                     // A negative and a fractional value check that float channels print as they
                     // are, with no clamping to 0 to 1.
                     v = {1.5f, -0.125f, 0.f, 1.f};
                 }); },
            2, 0, "(2, 0)  R 1.5  G -0.125  B 0  A 1"},
        ReadoutCase{"Complex",
                    [] { return Typed<FICOMPLEX>(FIT_COMPLEX, [](FICOMPLEX& v) {
                             // Complex samples are doubles and show two parts instead of channels.
                             v = {3.0, -4.5};
                         }); },
                    2, 0, QStringLiteral("(2, 0)  实部 3  虚部 -4.5")},
        ReadoutCase{"RightOfTheImage", [] { return test_support::MakeColour(4, 3, 24, kColourRamp); }, 4,
                    0, ""},
        ReadoutCase{"BelowTheImage", [] { return test_support::MakeColour(4, 3, 24, kColourRamp); }, 0,
                    3, ""}),
    [](const testing::TestParamInfo<ReadoutCase>& info) { return info.param.name; });

TEST(PixelReadout, IsEmptyWithoutAnImage)
{
    EXPECT_TRUE(PixelReadout(nullptr, 0, 0).isEmpty());
}

}  // namespace
