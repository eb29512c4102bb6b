#pragma once

#include "pixels/bitmap_ptr.h"
#include "pixels/fast/vector_level.h"

#include <FreeImage.h>

#include <cstdint>
#include <string>
#include <vector>

// Images of every kind the commands accept, dressed with everything a
// bitmap carries besides its pixels, and a comparison of two bitmaps down
// to the last padding byte: the tools that prove our fast operations give
// the library's result.
namespace identity {

struct Kind {
    std::string name;
    FREE_IMAGE_TYPE type;
    unsigned bpp;
    // For 1-, 4- and 8-bit bitmaps: the palette, a grey ramp black first
    // ("grey"), white first ("white") or random colours ("colour").
    std::string palette;
    // 16-bit standard bitmaps: 565 masks rather than 555.
    bool mask565 = false;
};

// Every image type and depth: standard bitmaps of 1, 4 and 8 bits with
// each palette kind, 16 bits 555 and 565, 24 and 32 bits, and each
// non-standard type.
const std::vector<Kind>& AllKinds();

struct Size {
    unsigned width;
    unsigned height;
};
// 1 × 1, 7 × 5, 3 × 1000, and one just large enough (even at 8 bits) to
// be worked on in row bands on two cores.
const std::vector<Size>& AllSizes();

// A bitmap of `kind` and `size` with random bytes in every pitch row
// (padding included), a palette as the kind says, and for palette images a
// transparency table; every bitmap has a background colour, its own
// resolution, comment and EXIF metadata and an ICC profile.
pixels::BitmapPtr MakeDressed(const Kind& kind, Size size, std::uint32_t seed);

// Every 24-bit colour once: a 4096 × 4096 bitmap of 24 or 32 bits (alpha
// random for 32).
pixels::BitmapPtr AllColours(unsigned bpp);

// A 5 × 5, 24-bit header without pixels, as the library loads one on
// request (FIF_LOAD_NOPIXELS).
pixels::BitmapPtr HeaderOnly();

// Empty when `expected` and `actual` are the same bitmap in type, depth,
// masks, size, pitch, every byte of the pitch rows, palette, colour type,
// resolution, transparency, background colour, ICC profile and metadata;
// otherwise the first difference.
std::string Difference(FIBITMAP* expected, FIBITMAP* actual);

std::string Describe(const Kind& kind, Size size);

// Every vector level this processor has, lowest first, for the tests that
// prove each path of an operation under a pixels::fast::VectorLevelCap.
std::vector<pixels::fast::VectorLevel> VectorLevels();

// "baseline", "AVX2" or "AVX-512", for the messages of those tests.
std::string Describe(pixels::fast::VectorLevel level);

}  // namespace identity
