#include "pixels/bitmap_ptr.h"
#include "document/freeimage_library.h"
#include "pixels/rotate_bitmap.h"
#include "geometry_variants.h"
#include "same_bitmap.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using pixels::BitmapPtr;
using test_support::ImageSize;
using test_support::ImageVariant;

// Quarter turns either way, angles near the library's 45-degree seams, angles
// that wrap past whole turns, and angles so small that the library's
// normalised angle rounds to (or to just under) a full turn.
const double kAngles[] = {0,   90,    180,   270,   -90,    -180,  -270,   360, 30,
                          -30, 45.5,  -45.5, 359.9, -720.1, 45,    -45,    135, 225,
                          315, 44.99, 7.25,  1e-9,  -1e-9,  1e-14, -1e-14, 1e7};

TEST(RotateBitmap, EqualsTheLibraryForEveryTypeSizeAndAngle)
{
    document::EnsureFreeImage();
    std::mt19937 random(20261213);
    for (const ImageVariant& variant : test_support::RotateVariants()) {
        for (const ImageSize size : test_support::OddSizes()) {
            const BitmapPtr source(test_support::MakeVariant(variant, size, random));
            ASSERT_TRUE(source) << variant.name;
            for (const double angle : kAngles) {
                SCOPED_TRACE(testing::Message() << variant.name << " " << size.width << "x"
                                                << size.height << " by " << angle);
                const BitmapPtr expected(FreeImage_Rotate(source.get(), angle, nullptr));
                const BitmapPtr actual(pixels::RotateBitmap(source.get(), angle));
                EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get()));
                if (variant.ownPath) {
                    EXPECT_TRUE(actual);
                }
                EXPECT_EQ(pixels::RotatesItself(source.get(), angle),
                          variant.ownPath && angle != 0 && angle < 1e6);
            }
        }
    }
}

// Photo-sized shapes cross the band and tile boundaries of the parallel code.
TEST(RotateBitmap, EqualsTheLibraryOnImagesSplitIntoBands)
{
    document::EnsureFreeImage();
    std::mt19937 random(7);
    for (const unsigned bpp : {8u, 24u, 32u}) {
        const BitmapPtr source(test_support::RandomBitmap(FIT_BITMAP, bpp, 1201, 737, random));
        for (const double angle : {-90.0, 180.0, 12.5, -33.3, 100.0}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits by " << angle);
            const BitmapPtr expected(FreeImage_Rotate(source.get(), angle, nullptr));
            const BitmapPtr actual(pixels::RotateBitmap(source.get(), angle));
            EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get()));
        }
    }
}

}  // namespace
