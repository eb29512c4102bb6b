#include "pixels/bitmap_ptr.h"
#include "document/freeimage_library.h"
#include "pixels/rescale_bitmap.h"
#include "geometry_variants.h"
#include "same_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using pixels::BitmapPtr;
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
                    const BitmapPtr actual(pixels::RescaleBitmap(source.get(), w, h, filter));
                    EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get()));
                    if (variant.ownPath) {
                        EXPECT_TRUE(actual);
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
                const BitmapPtr actual(pixels::RescaleBitmap(source.get(), w, h, filter));
                EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get()));
            }
        }
    }
}

}  // namespace
