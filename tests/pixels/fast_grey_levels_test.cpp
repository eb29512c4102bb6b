// Our depth conversions (greyscale, 8 and 32 bits) and threshold against
// the library's, over every image kind and the odd sizes, every 24-bit
// colour, and every level at every threshold, on every vector path.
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
using pixels::fast::VectorLevel;
using pixels::fast::VectorLevelCap;

// One conversion under test: library returns a new bitmap, ours answers an empty optional for
// kinds it leaves alone, object runs the image object's method, and covered names the kinds ours
// must take.
struct ConversionCase {
    std::string name;
    std::function<FIBITMAP*(FIBITMAP*)> library;
    std::function<std::optional<BitmapPtr>(FIBITMAP*)> ours;
    std::function<bool(TFreeBitmap&)> object;
    std::set<std::string> covered;
};

// For each kind and size, checks that ours is taken exactly for covered kinds and then matches the
// library byte for byte. It also checks that the image object succeeds exactly when the library
// returns a bitmap, and ends with the library's result or, on failure, the untouched original.
void ExpectLibraryResult(const ConversionCase& conversion)
{
    // Each image gets the next seed, so each is dressed from a seed of its own.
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
            // Ours must neither decline a covered kind nor take an uncovered one.
            ASSERT_EQ(ours.has_value(), covered);
            if (ours) {
                EXPECT_EQ(Difference(library.get(), ours->get()), "");
            }

            TFreeBitmap object;
            object.Replace(BitmapPtr(FreeImage_Clone(original.get())));
            EXPECT_EQ(conversion.object(object), library != nullptr);
            // When the library refuses, the object must have left its copy of the original
            // unchanged.
            EXPECT_EQ(Difference(library ? library.get() : original.get(), object.Dib()), "");
        }
    }
}

TEST(FastGreyLevels, GreyscaleIsTheLibrarysForEveryKind)
{
    // Ours takes only 24- and 32-bit images for greyscale; every other kind must come back as an
    // empty optional.
    const std::set<std::string> covered = {"24-bit", "32-bit"};
    ExpectLibraryResult({"greyscale", FreeImage_ConvertToGreyscale, pixels::fast::TryConvertToGreyscale,
                         [](TFreeBitmap& b) { return b.ConvertToGrayscale(); }, covered});
    // The 8-bit conversion is the same one for these depths.
    ExpectLibraryResult({"8 bits", FreeImage_ConvertTo8Bits, pixels::fast::TryConvertToGreyscale,
                         [](TFreeBitmap& b) { return b.ConvertTo8Bits(); }, covered});
}

TEST(FastGreyLevels, ThirtyTwoBitsIsTheLibrarysForEveryKindOnEveryPath)
{
    // Each cap limits ours to that vector level while it lives, so every path the processor has is
    // compared, not just the fastest.
    for (const VectorLevel level : identity::VectorLevels()) {
        const VectorLevelCap cap(level);
        // Only 24-bit images are covered here: a 32-bit source is left to the library.
        ExpectLibraryResult({"32 bits on " + identity::Describe(level),
                             FreeImage_ConvertTo32Bits,
                             pixels::fast::TryConvertTo32Bits,
                             [](TFreeBitmap& b) { return b.ConvertTo32Bits(); },
                             {"24-bit"}});
    }
}

// Every colour, and every width around the vector paths' steps (16 pixels
// from 64 bytes read), on every path.
TEST(FastGreyLevels, ThirtyTwoBitsOfEveryColourAndNarrowWidthIsTheLibrarysOnEveryPath)
{
    const BitmapPtr colours = identity::AllColours(24);
    // The library result does not depend on the cap, so it is made once and compared against every
    // level.
    const BitmapPtr library(FreeImage_ConvertTo32Bits(colours.get()));
    for (const VectorLevel level : identity::VectorLevels()) {
        const VectorLevelCap cap(level);
        const std::optional<BitmapPtr> ours = pixels::fast::TryConvertTo32Bits(colours.get());
        // Both the optional and the bitmap inside it must be present.
        ASSERT_TRUE(ours && *ours);
        EXPECT_EQ(Difference(library.get(), ours->get()), "") << identity::Describe(level);
        // Widths 1 to 70 cover every remainder after a 16-pixel step at least four times; each
        // narrow copy is two rows from the colour image's left edge.
        for (unsigned width = 1; width <= 70; ++width) {
            const BitmapPtr narrow(FreeImage_Copy(colours.get(), 0, 0, int(width), 2));
            const BitmapPtr narrowLibrary(FreeImage_ConvertTo32Bits(narrow.get()));
            const std::optional<BitmapPtr> narrowOurs = pixels::fast::TryConvertTo32Bits(narrow.get());
            ASSERT_TRUE(narrowOurs && *narrowOurs);
            EXPECT_EQ(Difference(narrowLibrary.get(), narrowOurs->get()), "")
                << "width " << width << " on " << identity::Describe(level);
        }
    }
}

// Every colour on every path this processor has (the conversion takes only
// the fastest unless capped).
TEST(FastGreyLevels, GreyscaleOfEveryColourIsTheLibrarysOnEveryPath)
{
    // Both depths ours covers are checked, with the library result made once per depth, outside
    // the level loop.
    for (const unsigned bpp : {24u, 32u}) {
        const BitmapPtr colours = identity::AllColours(bpp);
        const BitmapPtr library(FreeImage_ConvertToGreyscale(colours.get()));
        for (const VectorLevel level : identity::VectorLevels()) {
            const VectorLevelCap cap(level);
            const std::optional<BitmapPtr> ours = pixels::fast::TryConvertToGreyscale(colours.get());
            ASSERT_TRUE(ours && *ours);
            EXPECT_EQ(Difference(library.get(), ours->get()), "")
                << bpp << " bits on " << identity::Describe(level);
        }
    }
}

TEST(FastGreyLevels, ThresholdIsTheLibrarysForEveryKindOnEveryPath)
{
    // Threshold also covers 8-bit grey, unlike the colour conversions above.
    const std::set<std::string> covered = {"8-bit grey", "24-bit", "32-bit"};
    for (const VectorLevel level : identity::VectorLevels()) {
        const VectorLevelCap cap(level);
        // The extremes 0 and 255, their neighbour 1 and the midpoint 128.
        for (const BYTE threshold : {BYTE(0), BYTE(1), BYTE(128), BYTE(255)}) {
            ExpectLibraryResult(
                {"threshold " + std::to_string(threshold) + " on " + identity::Describe(level),
                 [threshold](FIBITMAP* dib) { return FreeImage_Threshold(dib, threshold); },
                 [threshold](FIBITMAP* dib) { return pixels::fast::TryThreshold(dib, threshold); },
                 [threshold](TFreeBitmap& b) { return b.Threshold(threshold); }, covered});
        }
    }
}

// Every grey level at every threshold, in a row long enough to fill whole
// bytes and the chunks the rows are done in, and one that ends mid-byte.
TEST(FastGreyLevels, ThresholdOfEveryLevelAtEveryThresholdIsTheLibrarysOnEveryPath)
{
    for (const VectorLevel level : identity::VectorLevels()) {
        const VectorLevelCap cap(level);
        // 1283 is 8 x 160 + 3, so the last byte of a one-bit result row holds only three pixels;
        // 2048 fills 256 whole bytes.
        for (const unsigned width : {256u * 5 + 3, 256u * 8}) {
            BitmapPtr grey(FreeImage_Allocate(int(width), 2, 8));
            for (unsigned y = 0; y < 2; ++y) {
                BYTE* line = FreeImage_GetScanLine(grey.get(), int(y));
                // 7 is odd, so x * 7 mod 256 visits every level once in each 256 pixels; the
                // second row is the first shifted up by one level.
                for (unsigned x = 0; x < width; ++x) line[x] = BYTE(x * 7 + y);
            }
            // All 256 thresholds, so every level lands on both sides of the cut.
            for (unsigned threshold = 0; threshold < 256; ++threshold) {
                const BitmapPtr library(FreeImage_Threshold(grey.get(), BYTE(threshold)));
                const std::optional<BitmapPtr> ours =
                    pixels::fast::TryThreshold(grey.get(), BYTE(threshold));
                ASSERT_TRUE(ours && *ours);
                EXPECT_EQ(Difference(library.get(), ours->get()), "")
                    << "threshold " << threshold << " on " << identity::Describe(level);
            }
        }
    }
}

TEST(FastGreyLevels, ThresholdOfEveryColourIsTheLibrarysOnEveryPath)
{
    const BitmapPtr colours = identity::AllColours(24);
    // Library results are made once per threshold and reused for every level.
    for (const BYTE threshold : {BYTE(1), BYTE(100), BYTE(128), BYTE(255)}) {
        const BitmapPtr library(FreeImage_Threshold(colours.get(), threshold));
        for (const VectorLevel level : identity::VectorLevels()) {
            const VectorLevelCap cap(level);
            const std::optional<BitmapPtr> ours = pixels::fast::TryThreshold(colours.get(), threshold);
            ASSERT_TRUE(ours && *ours);
            EXPECT_EQ(Difference(library.get(), ours->get()), "")
                << "threshold " << int(threshold) << " on " << identity::Describe(level);
        }
    }
}

}  // namespace
