// Our histogram against the library's: every image kind, size and channel,
// and the bin of every 24-bit colour.
#include "pixels/fast/histogram.h"
#include "document/free_bitmap.h"
#include "pixels/row_bands.h"
#include "library_identity.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

using pixels::BitmapPtr;
using Histogram = std::array<DWORD, 256>;

// Counts no image of the tables can produce, to see what was written.
Histogram Sentinel(DWORD value)
{
    Histogram histo;
    histo.fill(value);
    return histo;
}

bool IsStandardOf(const identity::Kind& kind, std::initializer_list<unsigned> depths)
{
    if (kind.type != FIT_BITMAP) return false;
    for (const unsigned bpp : depths)
        if (kind.bpp == bpp) return true;
    return false;
}

// Ours covers 8-bit bitmaps for every channel (the library counts their
// indices whatever is asked) and 24- and 32-bit ones for the channels the
// library counts; for everything else it must leave the counts alone. The
// image object must answer as the library does for the depths it accepts.
TEST(FastHistogram, IsTheLibrarysForEveryKindSizeAndChannel)
{
    const std::set<FREE_IMAGE_COLOR_CHANNEL> colourChannels = {FICC_RGB, FICC_RED, FICC_GREEN, FICC_BLUE,
                                                               FICC_BLACK};
    std::uint32_t seed = 500;
    for (const identity::Kind& kind : identity::AllKinds()) {
        for (const identity::Size size : identity::AllSizes()) {
            const bool anyCovered = IsStandardOf(kind, {8, 24, 32});
            if (!anyCovered && size.width > 1000) continue;
            const BitmapPtr dib = identity::MakeDressed(kind, size, ++seed);
            ASSERT_TRUE(dib);
            if (anyCovered && size.width > 1000) {
                // The large size must reach the two-band path.
                ASSERT_GE(std::uint64_t(FreeImage_GetPitch(dib.get())) * size.height,
                          pixels::kRowBandMinBytes);
            }
            TFreeBitmap object;
            object.Replace(BitmapPtr(FreeImage_Clone(dib.get())));
            for (int c = FICC_RGB; c <= FICC_PHASE; ++c) {
                const auto channel = FREE_IMAGE_COLOR_CHANNEL(c);
                SCOPED_TRACE(identity::Describe(kind, size) + ", channel " + std::to_string(c));
                const bool covered = IsStandardOf(kind, {8}) ||
                                     (IsStandardOf(kind, {24, 32}) && colourChannels.count(channel));

                Histogram library = Sentinel(0xA5A5A5A5);
                const bool libraryDone =
                    FreeImage_GetHistogram(dib.get(), library.data(), channel) != FALSE;
                Histogram ours = Sentinel(0x5A5A5A5A);
                ASSERT_EQ(pixels::fast::TryGetHistogram(dib.get(), ours.data(), channel), covered);
                if (covered) {
                    ASSERT_TRUE(libraryDone);
                    EXPECT_EQ(ours, library);
                } else {
                    EXPECT_EQ(ours, Sentinel(0x5A5A5A5A));
                }

                Histogram viaObject{};
                const bool objectDone = object.GetHistogram(viaObject.data(), channel);
                EXPECT_EQ(objectDone, libraryDone && anyCovered);
                if (objectDone) {
                    EXPECT_EQ(viaObject, library);
                }
            }
        }
    }
}

TEST(FastHistogram, LeavesHeaderOnlyBitmapsToTheLibrary)
{
    const BitmapPtr header = identity::HeaderOnly();
    ASSERT_TRUE(header);
    ASSERT_FALSE(FreeImage_HasPixels(header.get()));
    Histogram ours = Sentinel(7);
    EXPECT_FALSE(pixels::fast::TryGetHistogram(header.get(), ours.data(), FICC_BLACK));
    EXPECT_EQ(ours, Sentinel(7));
}

// The bin the library puts each 24-bit colour into, one single-pixel image
// at a time: the library's own mapping, not a formula of ours.
std::vector<BYTE> LibraryBins()
{
    std::vector<BYTE> bins(std::size_t(1) << 24);
    const BitmapPtr pixel(FreeImage_Allocate(1, 1, 24));
    BYTE* bits = FreeImage_GetBits(pixel.get());
    Histogram histo{};
    for (std::uint32_t colour = 0; colour < bins.size(); ++colour) {
        bits[FI_RGBA_RED] = BYTE(colour >> 16);
        bits[FI_RGBA_GREEN] = BYTE(colour >> 8);
        bits[FI_RGBA_BLUE] = BYTE(colour);
        // One count of 1 among zeros: its first byte is the first byte 1.
        const void* one = FreeImage_GetHistogram(pixel.get(), histo.data(), FICC_BLACK)
                              ? std::memchr(histo.data(), 1, sizeof histo)
                              : nullptr;
        if (!one) return {};
        bins[colour] =
            BYTE((static_cast<const BYTE*>(one) - reinterpret_cast<const BYTE*>(histo.data())) /
                 sizeof(DWORD));
    }
    return bins;
}

// Every colour, grouped by the library's bin into one image per bin: ours
// must count the whole image in that bin, so a single colour in another bin
// shows, and no two wrong colours can make up for each other.
TEST(FastHistogram, EveryColourIsCountedInTheLibrarysBin)
{
    const std::vector<BYTE> bins = LibraryBins();
    ASSERT_FALSE(bins.empty());
    std::array<std::uint32_t, 257> start{};
    for (const BYTE bin : bins) ++start[bin + 1];
    for (unsigned bin = 0; bin < 256; ++bin) start[bin + 1] += start[bin];
    std::vector<std::uint32_t> byBin(bins.size());
    std::array<std::uint32_t, 256> next{};
    std::copy_n(start.begin(), 256, next.begin());
    for (std::uint32_t colour = 0; colour < bins.size(); ++colour) byBin[next[bins[colour]]++] = colour;

    std::mt19937 random(11);
    for (const unsigned bpp : {24u, 32u}) {
        for (unsigned bin = 0; bin < 256; ++bin) {
            const unsigned count = start[bin + 1] - start[bin];
            if (count == 0) continue;
            const BitmapPtr dib(FreeImage_Allocate(int(count), 1, int(bpp)));
            BYTE* pixel = FreeImage_GetBits(dib.get());
            for (unsigned i = 0; i < count; ++i, pixel += bpp / 8) {
                const std::uint32_t colour = byBin[start[bin] + i];
                pixel[FI_RGBA_RED] = BYTE(colour >> 16);
                pixel[FI_RGBA_GREEN] = BYTE(colour >> 8);
                pixel[FI_RGBA_BLUE] = BYTE(colour);
                if (bpp == 32) pixel[FI_RGBA_ALPHA] = BYTE(random());
            }
            for (const FREE_IMAGE_COLOR_CHANNEL channel : {FICC_BLACK, FICC_RGB}) {
                Histogram ours{};
                ASSERT_TRUE(pixels::fast::TryGetHistogram(dib.get(), ours.data(), channel));
                ASSERT_EQ(ours[bin], count) << bpp << " bits, bin " << bin << ", channel " << channel;
                Histogram library{};
                ASSERT_TRUE(FreeImage_GetHistogram(dib.get(), library.data(), channel));
                ASSERT_EQ(ours, library) << bpp << " bits, bin " << bin << ", channel " << channel;
            }
        }
    }
}

}  // namespace
