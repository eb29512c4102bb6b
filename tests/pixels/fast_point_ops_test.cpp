// Our fast forms of the library's in-place operations against the library
// itself, over every image kind and the odd sizes: where ours covers a kind
// the result must be the library's to the last byte; where it does not it
// must leave the image alone for the library. The image object's operation
// (the commands' path) must always match the bare library call.
#include "pixels/fast/point_ops.h"
#include "document/free_bitmap.h"
#include "pixels/row_bands.h"
#include "library_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

namespace {

using identity::AllKinds;
using identity::AllSizes;
using identity::Difference;
using pixels::BitmapPtr;

struct InPlaceCase {
    std::string name;
    std::function<BOOL(FIBITMAP*)> library;
    std::function<bool(FIBITMAP*)> ours;
    std::function<bool(TFreeBitmap&)> object;
    std::set<std::string> covered;
};

BitmapPtr Clone(const BitmapPtr& dib)
{
    return BitmapPtr(FreeImage_Clone(dib.get()));
}

void ExpectLibraryResult(const InPlaceCase& operation)
{
    std::uint32_t seed = 1;
    for (const identity::Kind& kind : AllKinds()) {
        const bool covered = operation.covered.count(kind.name) != 0;
        for (const identity::Size size : AllSizes()) {
            // The large size is there for the two-band path of covered kinds.
            if (!covered && size.width > 1000) continue;
            SCOPED_TRACE(operation.name + " of " + identity::Describe(kind, size));
            const BitmapPtr original = identity::MakeDressed(kind, size, ++seed);
            ASSERT_TRUE(original);
            BitmapPtr library = Clone(original);
            const bool libraryDone = operation.library(library.get()) != FALSE;

            BitmapPtr ours = Clone(original);
            ASSERT_EQ(operation.ours(ours.get()), covered);
            EXPECT_EQ(Difference(covered ? library.get() : original.get(), ours.get()), "");

            TFreeBitmap object;
            object.Replace(Clone(original));
            EXPECT_EQ(operation.object(object), libraryDone);
            EXPECT_EQ(Difference(library.get(), object.Dib()), "");
        }
    }
}

const std::set<std::string> kGreyRamps = {"1-bit grey", "1-bit white-first", "4-bit grey", "8-bit grey",
                                          "8-bit white-first"};

TEST(FastPointOps, InvertIsTheLibrarysForEveryKind)
{
    std::set<std::string> covered = kGreyRamps;
    covered.insert({"24-bit", "32-bit"});
    ExpectLibraryResult({"invert", FreeImage_Invert, pixels::fast::TryInvert,
                         [](TFreeBitmap& b) { return b.Invert(); }, covered});
}

TEST(FastPointOps, FlipsAreTheLibrarysForEveryKind)
{
    std::set<std::string> everything;
    for (const identity::Kind& kind : AllKinds()) everything.insert(kind.name);
    ExpectLibraryResult({"vertical flip", FreeImage_FlipVertical, pixels::fast::TryFlipVertical,
                         [](TFreeBitmap& b) { return b.FlipVertical(); }, everything});

    // Not the packed depths: the library's 4-bit flip moves odd widths by a
    // nibble, and there is nothing to gain on 1 bit.
    std::set<std::string> wholeBytes = everything;
    for (const char* packed :
         {"1-bit grey", "1-bit white-first", "1-bit colour", "4-bit grey", "4-bit colour"})
        wholeBytes.erase(packed);
    ExpectLibraryResult({"horizontal flip", FreeImage_FlipHorizontal, pixels::fast::TryFlipHorizontal,
                         [](TFreeBitmap& b) { return b.FlipHorizontal(); }, wholeBytes});
}

// Horizontal flips of every width around the vector path's chunks (64
// bytes of pixels, 63 for 24-bit ones) on every path this processor has.
TEST(FastPointOps, HorizontalFlipsOfEveryNarrowWidthAreTheLibrarysOnEveryPath)
{
    for (const pixels::fast::VectorLevel level : identity::VectorLevels()) {
        const pixels::fast::VectorLevelCap cap(level);
        for (const unsigned bpp : {8u, 24u, 32u}) {
            for (unsigned width = 1; width <= 140; ++width) {
                const BitmapPtr picture(FreeImage_Allocate(int(width), 2, int(bpp)));
                BYTE* bits = FreeImage_GetBits(picture.get());
                const std::size_t bytes = std::size_t(FreeImage_GetPitch(picture.get())) * 2;
                for (std::size_t i = 0; i < bytes; ++i) bits[i] = BYTE(i * 2654435761u >> 24);
                const BitmapPtr library = Clone(picture);
                ASSERT_TRUE(FreeImage_FlipHorizontal(library.get()));
                ASSERT_TRUE(pixels::fast::TryFlipHorizontal(picture.get()));
                EXPECT_EQ(Difference(library.get(), picture.get()), "")
                    << bpp << " bits, width " << width << " on " << identity::Describe(level);
            }
        }
    }
}

TEST(FastPointOps, GammaIsTheLibrarysForEveryKindAndCurve)
{
    const std::set<std::string> covered = {"8-bit grey", "8-bit white-first", "24-bit", "32-bit"};
    // The command passes 1 / typed value: 2.2 and 1 / 2.2, the identity and
    // the extremes (every curve in between is the next test's).
    for (const pixels::fast::VectorLevel level : identity::VectorLevels()) {
        const pixels::fast::VectorLevelCap cap(level);
        for (const double gamma : {1.0 / 2.2, 2.2, 1.0, 1e-9, 1e9}) {
            ExpectLibraryResult(
                {"gamma " + std::to_string(gamma) + " on " + identity::Describe(level),
                 [gamma](FIBITMAP* dib) { return FreeImage_AdjustGamma(dib, gamma); },
                 [gamma](FIBITMAP* dib) { return pixels::fast::TryAdjustGamma(dib, gamma); },
                 [gamma](TFreeBitmap& b) { return b.AdjustGamma(gamma); }, covered});
        }
    }
    // The library refuses gamma <= 0; ours leaves it to the library.
    for (const double gamma : {0.0, -1.0}) {
        ExpectLibraryResult({"gamma " + std::to_string(gamma),
                             [gamma](FIBITMAP* dib) { return FreeImage_AdjustGamma(dib, gamma); },
                             [gamma](FIBITMAP* dib) { return pixels::fast::TryAdjustGamma(dib, gamma); },
                             [gamma](TFreeBitmap& b) { return b.AdjustGamma(gamma); },
                             {}});
    }
}

// Every level through every curve the command can reach by typing a
// value of one decimal between 0.1 and 10.
TEST(FastPointOps, GammaCurvesMapEveryLevelAsTheLibraryDoes)
{
    for (const pixels::fast::VectorLevel level : identity::VectorLevels()) {
        const pixels::fast::VectorLevelCap cap(level);
        for (int tenths = 1; tenths <= 100; ++tenths) {
            const double gamma = 1.0 / (tenths / 10.0);
            BitmapPtr ramp(FreeImage_Allocate(256, 3, 24));
            for (unsigned y = 0; y < 3; ++y) {
                BYTE* line = FreeImage_GetScanLine(ramp.get(), int(y));
                for (unsigned i = 0; i < 256 * 3; ++i) line[i] = BYTE(i / 3 + y);
            }
            BitmapPtr library(FreeImage_Clone(ramp.get()));
            ASSERT_TRUE(FreeImage_AdjustGamma(library.get(), gamma));
            ASSERT_TRUE(pixels::fast::TryAdjustGamma(ramp.get(), gamma));
            EXPECT_EQ(Difference(library.get(), ramp.get()), "")
                << "gamma " << gamma << " on " << identity::Describe(level);
        }
    }
}

TEST(FastPointOps, TheLargeSizeIsWorkedOnInBands)
{
    // Otherwise the tables above would not reach the two-band path.
    const identity::Size large = AllSizes().back();
    EXPECT_GE(
        std::uint64_t(FreeImage_GetPitch(BitmapPtr(FreeImage_Allocate(int(large.width), 1, 8)).get())) *
            large.height,
        pixels::kRowBandMinBytes);
}

// Inverting and flipping go at the speed of a copy and split into bands
// only from kCopyBandMinBytes on: there, with lines that are one run of
// bytes and with padded lines (whose padding neither touches), the result
// is still the library's.
TEST(FastPointOps, LargeInvertsAndFlipsAreTheLibrarys)
{
    struct Operation {
        const char* name;
        std::function<BOOL(FIBITMAP*)> library;
        std::function<bool(FIBITMAP*)> ours;
    };
    const Operation operations[] = {
        {"invert", FreeImage_Invert, pixels::fast::TryInvert},
        {"vertical flip", FreeImage_FlipVertical, pixels::fast::TryFlipVertical},
    };
    for (const unsigned width : {3000u, 3001u}) {
        const BitmapPtr picture(FreeImage_Allocate(int(width), 1001, 24));
        const std::size_t pitch = FreeImage_GetPitch(picture.get());
        ASSERT_GE(pitch * 1001, pixels::kCopyBandMinBytes);
        BYTE* bits = FreeImage_GetBits(picture.get());
        for (std::size_t i = 0; i < pitch * 1001; ++i) bits[i] = BYTE(i * 2654435761u >> 24);
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + ", width " + std::to_string(width));
            const BitmapPtr library(FreeImage_Clone(picture.get()));
            const BitmapPtr ours(FreeImage_Clone(picture.get()));
            ASSERT_TRUE(operation.library(library.get()));
            ASSERT_TRUE(operation.ours(ours.get()));
            EXPECT_EQ(std::memcmp(FreeImage_GetBits(library.get()), FreeImage_GetBits(ours.get()),
                                  pitch * 1001),
                      0);
        }
    }
}

TEST(FastPointOps, LeavesHeaderOnlyBitmapsToTheLibrary)
{
    const BitmapPtr header = identity::HeaderOnly();
    ASSERT_TRUE(header);
    ASSERT_FALSE(FreeImage_HasPixels(header.get()));
    EXPECT_FALSE(pixels::fast::TryInvert(header.get()));
    EXPECT_FALSE(pixels::fast::TryFlipHorizontal(header.get()));
    EXPECT_FALSE(pixels::fast::TryFlipVertical(header.get()));
    EXPECT_FALSE(pixels::fast::TryAdjustGamma(header.get(), 2.0));
    EXPECT_FALSE(pixels::fast::TryConvertToGreyscale(header.get()));
    EXPECT_FALSE(pixels::fast::TryConvertTo32Bits(header.get()));
    EXPECT_FALSE(pixels::fast::TryThreshold(header.get(), 128));
}

}  // namespace
