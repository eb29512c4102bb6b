#pragma once

#include "pixels/bitmap_ptr.h"

#include <FreeImage.h>

#include <optional>

// Our own forms of the library's point operations and flips, for the images
// where they give exactly the library's result (type, depth, palette, size,
// every byte of the scan lines, resolution, metadata) and are several times
// faster: plain scan-line loops the compiler vectorises, run in row bands on
// both cores for large images. The library's loops go pixel by pixel
// through generic code on one core, which on a phone photo made these
// commands many times slower than the pixels' memory traffic.
//
// Each Try… reproduces one library call. For an image it does not cover it
// changes nothing and answers false (or nullopt), and the caller makes the
// library call instead; the covered cases are listed with each function.
namespace pixels::fast {

// FreeImage_Invert: standard bitmaps of 24 and 32 bits (alpha inverted
// too), and those of 1, 4 and 8 bits without a colour palette (grey or
// inverted grey ramps), whose whole line bytes are inverted.
bool TryInvert(FIBITMAP* dib);

// FreeImage_FlipHorizontal: every image type of 8 bits per pixel or more.
bool TryFlipHorizontal(FIBITMAP* dib);

// FreeImage_FlipVertical: every image type (whole pitch rows swap).
bool TryFlipVertical(FIBITMAP* dib);

// FreeImage_AdjustGamma: standard bitmaps of 24 and 32 bits (alpha kept)
// and 8-bit ones without a colour palette. Not for gamma <= 0, which the
// library refuses.
bool TryAdjustGamma(FIBITMAP* dib, double gamma);

// FreeImage_ConvertToGreyscale, and FreeImage_ConvertTo8Bits, which it
// calls for these: standard bitmaps of 24 and 32 bits. The answer holds
// null when the new bitmap cannot be allocated.
std::optional<BitmapPtr> TryConvertToGreyscale(FIBITMAP* dib);

// FreeImage_ConvertTo32Bits: standard bitmaps of 24 bits, made opaque.
// Null inside when the new bitmap cannot be allocated.
std::optional<BitmapPtr> TryConvertTo32Bits(FIBITMAP* dib);

// FreeImage_Threshold: standard bitmaps of 24 and 32 bits and 8-bit ones
// with a grey ramp palette (black first). Null inside as above.
std::optional<BitmapPtr> TryThreshold(FIBITMAP* dib, BYTE threshold);

}  // namespace pixels::fast
