#include "pixels/bitmap_ptr.h"
#include "document/freeimage_library.h"
#include "pixels/fast/vector_level.h"
#include "pixels/rescale_bitmap.h"
#include "pixels/resize_weights.h"
#include "geometry_variants.h"
#include "library_identity.h"
#include "same_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using pixels::BitmapPtr;
using pixels::fast::VectorLevel;
using test_support::ImageSize;
using test_support::ImageVariant;

// Halving and doubling as the menu does, each axis alone, one axis up and the
// other down (which decides the library's filtering order), and the same size.
std::vector<ImageSize> Targets(ImageSize size)
{
    const unsigned w = size.width;
    const unsigned h = size.height;
    return {{std::max(1u, w / 2), std::max(1u, h / 2)},
            {2 * w, 2 * h},
            {w, 2 * h},
            {2 * w, h},
            {w + 3, std::max(1u, h / 3)},
            {std::max(1u, w / 3), h + 2},
            {1, 1},
            {w, h}};
}

// The menu's three filters, and one it does not offer, which stays the library's.
// Each rescale runs at every vector level this processor has, so that the
// paths of processors without them are proved here too.
const FREE_IMAGE_FILTER kFilters[] = {FILTER_BILINEAR, FILTER_BICUBIC, FILTER_LANCZOS3, FILTER_BOX};

TEST(RescaleBitmap, EqualsTheLibraryForEveryTypeSizeAndFilter)
{
    document::EnsureFreeImage();
    std::mt19937 random(20261213);
    for (const ImageVariant& variant : test_support::RescaleVariants()) {
        for (const ImageSize size : test_support::OddSizes()) {
            const BitmapPtr source(test_support::MakeVariant(variant, size, random));
            ASSERT_TRUE(source) << variant.name;
            for (const ImageSize target : Targets(size)) {
                for (const FREE_IMAGE_FILTER filter : kFilters) {
                    SCOPED_TRACE(testing::Message()
                                 << variant.name << " " << size.width << "x" << size.height << " to "
                                 << target.width << "x" << target.height << " filter " << filter);
                    const int w = int(target.width);
                    const int h = int(target.height);
                    const BitmapPtr expected(FreeImage_Rescale(source.get(), w, h, filter));
                    for (const VectorLevel level : identity::VectorLevels()) {
                        const pixels::fast::VectorLevelCap cap(level);
                        const BitmapPtr actual(pixels::RescaleBitmap(source.get(), w, h, filter));
                        EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get()))
                            << identity::Describe(level);
                        if (variant.ownPath) {
                            EXPECT_TRUE(actual) << identity::Describe(level);
                        }
                    }
                    const bool resized = target.width != size.width || target.height != size.height;
                    EXPECT_EQ(pixels::RescalesItself(source.get(), w, h, filter),
                              variant.ownPath && resized && filter != FILTER_BOX);
                }
            }
        }
    }
}

// Photo-sized shapes cross the band boundaries of the parallel code, where
// each band narrows its own rows.
TEST(RescaleBitmap, EqualsTheLibraryOnImagesSplitIntoBands)
{
    document::EnsureFreeImage();
    std::mt19937 random(7);
    for (const unsigned bpp : {8u, 24u, 32u}) {
        const BitmapPtr source(test_support::RandomBitmap(FIT_BITMAP, bpp, 1201, 517, random));
        for (const ImageSize target :
             {ImageSize{600, 258}, ImageSize{2402, 1034}, ImageSize{97, 1001}}) {
            for (const FREE_IMAGE_FILTER filter : {FILTER_BILINEAR, FILTER_BICUBIC, FILTER_LANCZOS3}) {
                SCOPED_TRACE(testing::Message() << bpp << " bits to " << target.width << "x"
                                                << target.height << " filter " << filter);
                const int w = int(target.width);
                const int h = int(target.height);
                const BitmapPtr expected(FreeImage_Rescale(source.get(), w, h, filter));
                for (const VectorLevel level : identity::VectorLevels()) {
                    const pixels::fast::VectorLevelCap cap(level);
                    const BitmapPtr actual(pixels::RescaleBitmap(source.get(), w, h, filter));
                    EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get()))
                        << identity::Describe(level);
                }
            }
        }
    }
}

// A de Bruijn sequence of bytes: every ordered pair of levels appears once
// among its 65537 neighbouring pairs.
std::vector<std::uint8_t> EveryPair()
{
    std::vector<std::uint8_t> sequence;
    std::vector<unsigned> word(3, 0);
    // Generated as concatenated Lyndon words (the FKM algorithm), then
    // wrapped around by its first byte.
    const auto step = [&](auto&& self, unsigned t, unsigned p) -> void {
        if (t > 2) {
            if (2 % p == 0)
                for (unsigned i = 1; i <= p; ++i) sequence.push_back(std::uint8_t(word[i]));
            return;
        }
        word[t] = word[t - p];
        self(self, t + 1, p);
        for (unsigned j = word[t - p] + 1; j < 256; ++j) {
            word[t] = j;
            self(self, t + 1, t);
        }
    };
    step(step, 1, 1);
    sequence.push_back(sequence.front());
    return sequence;
}

// Doubling (and quadrupling) with the bilinear filter, whose weights are
// quarters (eighths) and whole ones at the edges, run in integers; halving
// does not (its edges weigh sevenths), nor do other factors and filters.
TEST(ResizeWeights, AreExactForTheBilinearFilterWhenEnlargingByPowersOfTwo)
{
    const pixels::ResizeKernel bilinear(FILTER_BILINEAR);
    for (const unsigned size : {1u, 2u, 7u, 16u, 1001u}) {
        EXPECT_TRUE(pixels::ResizeWeights(bilinear, 2 * size, size).Exact()) << size;
        EXPECT_EQ(pixels::ResizeWeights(bilinear, size, 2 * size).Exact(), size == 1) << size;
        EXPECT_TRUE(pixels::ResizeWeights(bilinear, 4 * size, size).Exact()) << size;
    }
    EXPECT_FALSE(pixels::ResizeWeights(bilinear, 300, 100).Exact());
    EXPECT_FALSE(pixels::ResizeWeights(bilinear, 1000, 999).Exact());
    EXPECT_FALSE(pixels::ResizeWeights(pixels::ResizeKernel(FILTER_BICUBIC), 200, 100).Exact());
    EXPECT_FALSE(pixels::ResizeWeights(pixels::ResizeKernel(FILTER_LANCZOS3), 200, 100).Exact());
}

// Every pair of neighbouring levels, in every channel, across and down, at
// double and quadruple size (in integers) and half size (in doubles): the
// library's bytes.
TEST(RescaleBitmap, EqualsTheLibraryOnEveryPairOfNeighbouringLevels)
{
    document::EnsureFreeImage();
    const std::vector<std::uint8_t> levels = EveryPair();
    ASSERT_EQ(levels.size(), 65537u);
    const unsigned length = unsigned(levels.size());
    for (const unsigned bpp : {8u, 24u, 32u}) {
        const unsigned channels = bpp / 8;
        for (const bool across : {true, false}) {
            const unsigned w = across ? length : 1;
            const unsigned h = across ? 1 : length;
            BitmapPtr source(bpp == 8 ? FreeImage_Allocate(int(w), int(h), 8)
                                      : FreeImage_Allocate(int(w), int(h), int(bpp)));
            ASSERT_TRUE(source);
            if (bpp == 8) {
                RGBQUAD* palette = FreeImage_GetPalette(source.get());
                for (unsigned i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
            }
            for (unsigned i = 0; i < length; ++i) {
                BYTE* pixel = across ? FreeImage_GetBits(source.get()) + std::size_t(i) * channels
                                     : FreeImage_GetScanLine(source.get(), int(i));
                // Each channel runs through the pairs from its own start.
                for (unsigned c = 0; c < channels; ++c) pixel[c] = levels[(i + 977 * c) % length];
            }
            for (const auto& [tw, th] : {std::pair{2 * w, 2 * h}, std::pair{4 * w, 4 * h},
                                         std::pair{std::max(1u, w / 2), std::max(1u, h / 2)}}) {
                SCOPED_TRACE(testing::Message()
                             << bpp << " bits, " << w << "x" << h << " to " << tw << "x" << th);
                const BitmapPtr expected(
                    FreeImage_Rescale(source.get(), int(tw), int(th), FILTER_BILINEAR));
                for (const VectorLevel level : identity::VectorLevels()) {
                    const pixels::fast::VectorLevelCap cap(level);
                    const BitmapPtr actual(
                        pixels::RescaleBitmap(source.get(), int(tw), int(th), FILTER_BILINEAR));
                    EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get()))
                        << identity::Describe(level);
                }
            }
        }
    }
}

}  // namespace
