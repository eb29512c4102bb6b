#include "pixels/bitmap_ptr.h"
#include "document/freeimage_library.h"
#include "pixels/fast/vector_level.h"
#include "pixels/rotate_bitmap.h"
#include "geometry_variants.h"
#include "library_identity.h"
#include "same_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using pixels::BitmapPtr;
using pixels::fast::VectorLevel;
using test_support::ImageSize;
using test_support::ImageVariant;

// Quarter turns either way, angles near the library's 45-degree seams, angles
// that wrap past whole turns (many of them, which the library takes off one
// at a time), and angles so small that the library's normalised angle
// rounds to (or to just under) a full turn.
const double kAngles[] = {0,    90,    180,   270,    -90,    -180, -270, 360,  30,       -30,
                          45.5, -45.5, 359.9, -720.1, 45,     -45,  135,  225,  315,      44.99,
                          7.25, 1e-9,  -1e-9, 1e-14,  -1e-14, 1e6,  1e7,  -1e7, 123456.7, -123456.7};

// Each rotation runs at every vector level this processor has, so that the
// paths of processors without them are proved here too.
// Our rotation on every vector level this processor has against the
// library's; `ownPath`: ours must have made the image itself.
void ExpectTheLibrarysRotationOnEveryLevel(FIBITMAP* source, double angle, bool ownPath)
{
    const BitmapPtr expected(FreeImage_Rotate(source, angle, nullptr));
    for (const VectorLevel level : identity::VectorLevels()) {
        const pixels::fast::VectorLevelCap cap(level);
        const BitmapPtr actual(pixels::RotateBitmap(source, angle));
        EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get())) << identity::Describe(level);
        if (ownPath) {
            EXPECT_TRUE(actual) << identity::Describe(level);
        }
    }
}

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
                ExpectTheLibrarysRotationOnEveryLevel(source.get(), angle, variant.ownPath);
                EXPECT_EQ(pixels::RotatesItself(source.get(), angle), variant.ownPath && angle != 0);
            }
        }
    }
}

// Photo-sized shapes cross the band and tile boundaries of the parallel code;
// at 1200 x 800 no line of 24-bit pixels has padding, either way round, so
// a quarter turn that wrote or read a byte past a line would be seen.
TEST(RotateBitmap, EqualsTheLibraryOnImagesSplitIntoBands)
{
    document::EnsureFreeImage();
    std::mt19937 random(7);
    for (const ImageSize size : {ImageSize{1201, 737}, ImageSize{1200, 800}})
        for (const unsigned bpp : {8u, 24u, 32u}) {
            const BitmapPtr source(
                test_support::RandomBitmap(FIT_BITMAP, bpp, size.width, size.height, random));
            for (const double angle : {-90.0, 90.0, 180.0, 12.5, -33.3, 100.0}) {
                SCOPED_TRACE(testing::Message()
                             << bpp << " bits, " << size.width << " wide, by " << angle);
                ExpectTheLibrarysRotationOnEveryLevel(source.get(), angle, false);
            }
        }
}

// Angles with which the library's own rotation never ends (or takes hours)
// finish at once: infinities as the library's nan, huge ones as the rest of
// their whole turns (worked out by hand).
TEST(RotateBitmap, AnglesOfAnySizeFinish)
{
    document::EnsureFreeImage();
    std::mt19937 random(5);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const unsigned bpp : {1u, 4u, 8u, 24u, 32u}) {
        const BitmapPtr source(test_support::RandomBitmap(FIT_BITMAP, bpp, 23, 17, random));
        const struct {
            double angle;
            double libraryAngle;  // one the library finishes with, for the same result
        } cases[] = {
            {kInfinity, nan},
            {-kInfinity, nan},
            {nan, nan},
            {1e20, 280},
            {-1e20, -280},
            {-1.5e17, -240},
            {0x1p60, 136},
            {7.2e17, 360},  // exactly 2e15 turns: turned by the
                            // library, not copied
            {1e300, 360},   // a whole number of turns too
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bits by " << c.angle);
            const BitmapPtr expected(FreeImage_Rotate(source.get(), c.libraryAngle, nullptr));
            const BitmapPtr actual(pixels::RotateBitmap(source.get(), c.angle));
            EXPECT_TRUE(test_support::SameBitmap(expected.get(), actual.get()));
            if (bpp >= 8) {
                EXPECT_TRUE(actual);
            }
        }
    }
}

}  // namespace
