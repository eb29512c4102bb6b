// Our greyscale conversion and threshold against the library's, over every
// image kind and the odd sizes, every 24-bit colour, and every level at
// every threshold.
#include "pixels/fast/grey_line.h"
#include "pixels/fast/point_ops.h"
#include "document/free_bitmap.h"
#include "library_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace {

using identity::AllKinds;
using identity::AllSizes;
using identity::Difference;
using pixels::BitmapPtr;

struct ConversionCase {
    std::string name;
    std::function<FIBITMAP*(FIBITMAP*)> library;
    std::function<std::optional<BitmapPtr>(FIBITMAP*)> ours;
    std::function<bool(TFreeBitmap&)> object;
    std::set<std::string> covered;
};

void ExpectLibraryResult(const ConversionCase& conversion)
{
    std::uint32_t seed = 100;
    for (const identity::Kind& kind : AllKinds()) {
        const bool covered = conversion.covered.count(kind.name) != 0;
        for (const identity::Size size : AllSizes()) {
            if (!covered && size.width > 1000) continue;
            SCOPED_TRACE(conversion.name + " of " + identity::Describe(kind, size));
            const BitmapPtr original = identity::MakeDressed(kind, size, ++seed);
            ASSERT_TRUE(original);
            const BitmapPtr library(conversion.library(original.get()));

            std::optional<BitmapPtr> ours = conversion.ours(original.get());
            ASSERT_EQ(ours.has_value(), covered);
            if (ours) {
                EXPECT_EQ(Difference(library.get(), ours->get()), "");
            }

            TFreeBitmap object;
            object.Replace(BitmapPtr(FreeImage_Clone(original.get())));
            EXPECT_EQ(conversion.object(object), library != nullptr);
            EXPECT_EQ(Difference(library ? library.get() : original.get(), object.Dib()), "");
        }
    }
}

TEST(FastGreyLevels, GreyscaleIsTheLibrarysForEveryKind)
{
    const std::set<std::string> covered = {"24-bit", "32-bit"};
    ExpectLibraryResult({"greyscale", FreeImage_ConvertToGreyscale, pixels::fast::TryConvertToGreyscale,
                         [](TFreeBitmap& b) { return b.ConvertToGrayscale(); }, covered});
    // The 8-bit conversion is the same one for these depths.
    ExpectLibraryResult({"8 bits", FreeImage_ConvertTo8Bits, pixels::fast::TryConvertToGreyscale,
                         [](TFreeBitmap& b) { return b.ConvertTo8Bits(); }, covered});
}

TEST(FastGreyLevels, GreyscaleOfEveryColourIsTheLibrarys)
{
    for (const unsigned bpp : {24u, 32u}) {
        const BitmapPtr colours = identity::AllColours(bpp);
        const BitmapPtr library(FreeImage_ConvertToGreyscale(colours.get()));
        const std::optional<BitmapPtr> ours = pixels::fast::TryConvertToGreyscale(colours.get());
        ASSERT_TRUE(ours && *ours);
        EXPECT_EQ(Difference(library.get(), ours->get()), "") << bpp << " bits";
    }
}

// The path for processors without AVX2, which the conversion above does
// not take on one that has it.
TEST(FastGreyLevels, PortableGreyOfEveryColourIsTheLibrarys)
{
    for (const unsigned bpp : {24u, 32u}) {
        const BitmapPtr colours = identity::AllColours(bpp);
        const BitmapPtr library(FreeImage_ConvertToGreyscale(colours.get()));
        const unsigned width = FreeImage_GetWidth(colours.get());
        std::vector<BYTE> line(width);
        for (unsigned y = 0; y < FreeImage_GetHeight(colours.get()); ++y) {
            pixels::fast::GreyLinePortable(FreeImage_GetScanLine(colours.get(), int(y)), line.data(),
                                           width, bpp / 8);
            ASSERT_EQ(std::memcmp(line.data(), FreeImage_GetScanLine(library.get(), int(y)), width), 0)
                << bpp << " bits, row " << y;
        }
    }
}

TEST(FastGreyLevels, ThresholdIsTheLibrarysForEveryKind)
{
    const std::set<std::string> covered = {"8-bit grey", "24-bit", "32-bit"};
    for (const BYTE threshold : {BYTE(0), BYTE(1), BYTE(128), BYTE(255)}) {
        ExpectLibraryResult(
            {"threshold " + std::to_string(threshold),
             [threshold](FIBITMAP* dib) { return FreeImage_Threshold(dib, threshold); },
             [threshold](FIBITMAP* dib) { return pixels::fast::TryThreshold(dib, threshold); },
             [threshold](TFreeBitmap& b) { return b.Threshold(threshold); }, covered});
    }
}

// Every grey level at every threshold, in a row long enough to fill whole
// bytes and the chunks the rows are done in, and one that ends mid-byte.
TEST(FastGreyLevels, ThresholdOfEveryLevelAtEveryThresholdIsTheLibrarys)
{
    for (const unsigned width : {256u * 5 + 3, 256u * 8}) {
        BitmapPtr grey(FreeImage_Allocate(int(width), 2, 8));
        for (unsigned y = 0; y < 2; ++y) {
            BYTE* line = FreeImage_GetScanLine(grey.get(), int(y));
            for (unsigned x = 0; x < width; ++x) line[x] = BYTE(x * 7 + y);
        }
        for (unsigned threshold = 0; threshold < 256; ++threshold) {
            const BitmapPtr library(FreeImage_Threshold(grey.get(), BYTE(threshold)));
            const std::optional<BitmapPtr> ours =
                pixels::fast::TryThreshold(grey.get(), BYTE(threshold));
            ASSERT_TRUE(ours && *ours);
            EXPECT_EQ(Difference(library.get(), ours->get()), "") << "threshold " << threshold;
        }
    }
}

TEST(FastGreyLevels, ThresholdOfEveryColourIsTheLibrarys)
{
    const BitmapPtr colours = identity::AllColours(24);
    for (const BYTE threshold : {BYTE(1), BYTE(100), BYTE(128), BYTE(255)}) {
        const BitmapPtr library(FreeImage_Threshold(colours.get(), threshold));
        const std::optional<BitmapPtr> ours = pixels::fast::TryThreshold(colours.get(), threshold);
        ASSERT_TRUE(ours && *ours);
        EXPECT_EQ(Difference(library.get(), ours->get()), "") << "threshold " << int(threshold);
    }
}

}  // namespace
