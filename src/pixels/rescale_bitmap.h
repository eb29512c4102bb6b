#pragma once

#include <FreeImage.h>

namespace pixels {

// FreeImage_Rescale(source, width, height, filter), with the same result to
// the last bit (type, depth, palette, size, pixels, resolution, metadata), computed
// on all cores with loops the compiler vectorises for the images photos
// come as: 24- and 32-bit, and 8-bit greyscale. Every other image, and
// every other filter, goes to the library itself.
FIBITMAP* RescaleBitmap(FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter);

// Whether RescaleBitmap computes this rescale itself rather than the library.
bool RescalesItself(FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter);

}  // namespace pixels
