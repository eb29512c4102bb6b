#pragma once

#include "same_bitmap.h"

#include <FreeImage.h>

#include <random>
#include <string>
#include <vector>

namespace test_support {

// One kind of image the rotate and rescale commands may be given.
struct ImageVariant {
    std::string name;
    FREE_IMAGE_TYPE type;
    unsigned bpp;
    enum class Palette { kDefault, kReversedGrey, kColour } palette = Palette::kDefault;
    unsigned transparent = 0;  // entries of a transparency table
    bool background = false;
    bool ownPath = false;  // whether our code, not the library, computes it
};

struct ImageSize {
    unsigned width;
    unsigned height;
};

// Every standard depth with the palettes, transparency and background colours
// that change the library's path, and every non-standard type.
std::vector<ImageVariant> RotateVariants();
std::vector<ImageVariant> RescaleVariants();
// Odd shapes: a single pixel, odd sides, a column, a row and a plain rectangle.
std::vector<ImageSize> OddSizes();

FIBITMAP* MakeVariant(const ImageVariant& variant, ImageSize size, std::mt19937& random);

}  // namespace test_support
