#pragma once

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace test_support {

// Everything a command's result is judged by: type, depth, masks, size, every
// byte of every row (padding too), palette, transparency, background colour,
// resolution, colour type and the comment metadata.
testing::AssertionResult SameBitmap(FIBITMAP* expected, FIBITMAP* actual);

// A bitmap of `type` and `bpp` filled with random bytes (random finite values
// for floating-point types), with a resolution, a comment and, for palette
// depths, a random palette.
FIBITMAP* RandomBitmap(FREE_IMAGE_TYPE type, unsigned bpp, unsigned width, unsigned height,
                       std::mt19937& random);

}  // namespace test_support
