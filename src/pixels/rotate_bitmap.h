#pragma once

#include <FreeImage.h>

namespace pixels {

// FreeImage_Rotate(source, degrees, nullptr), with the same result to the
// last bit (type, depth, palette, transparency, background colour, size,
// pixels, resolution, metadata), computed on all cores without the library's
// whole intermediate images for the bitmaps photos come as: 8-, 24- and
// 32-bit standard bitmaps. Every other image goes to the library itself.
// Whole turns come off the angle first, so that any angle finishes, with
// the library's result wherever the library's own finishes.
FIBITMAP* RotateBitmap(FIBITMAP* source, double degrees);

// Whether RotateBitmap computes this rotation itself rather than the library.
bool RotatesItself(FIBITMAP* source, double degrees);

}  // namespace pixels
