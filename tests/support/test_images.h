#pragma once

#include "pixels/bitmap_ptr.h"

#include <FreeImage.h>

#include <cstdint>
#include <functional>
#include <string>

namespace test_support {

// Small images made by the tests themselves. Coordinates are top-down
// (y = 0 is the top row), unlike the library's bottom-up scan lines.
using GreyFn = std::function<std::uint8_t(unsigned x, unsigned y)>;
using ColourFn = std::function<RGBQUAD(unsigned x, unsigned y)>;

pixels::BitmapPtr MakeGrey8(unsigned width, unsigned height, const GreyFn& level);
// 24 or 32 bits; for 32 bits the colour's rgbReserved is the alpha.
pixels::BitmapPtr MakeColour(unsigned width, unsigned height, unsigned bpp, const ColourFn& colour);
// A palette image of 1, 4 or 8 bits with `index` choosing entries of a
// distinctive (non-grey) palette.
pixels::BitmapPtr MakePalette(unsigned width, unsigned height, unsigned bpp, const GreyFn& index);
// A non-standard image type filled with a ramp.
pixels::BitmapPtr MakeTyped(FREE_IMAGE_TYPE type, unsigned width, unsigned height);

RGBQUAD Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
// Colour of the pixel at top-down (x, y) through the library.
RGBQUAD PixelAt(FIBITMAP* dib, unsigned x, unsigned y);
std::uint8_t IndexAt(FIBITMAP* dib, unsigned x, unsigned y);

// Writes `dib` to `path` in the format the extension names; true on success.
bool SaveAs(FIBITMAP* dib, const std::string& path, int flags = 0);
// Byte-for-byte comparison of the pixel rows (pitch bytes per row).
bool SamePixels(FIBITMAP* a, FIBITMAP* b);

}  // namespace test_support
