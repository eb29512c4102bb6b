#pragma once

#include "pixels/bitmap_ptr.h"

#include <FreeImage.h>

namespace pixels {

// A bitmap laid out as FreeImage_AllocateT lays it out (header, palette,
// pitch, resolution), its pixels in memory of the heap adopted for it
// (AdoptPixels) and not cleared: only the padding past each line's pixels
// is zero, as in the library's. For kernels that write every line's pixels:
// the library clears what it allocates, which for a large image costs
// about as much as filling it. Null when out of memory.
BitmapPtr AllocateUnfilled(FREE_IMAGE_TYPE type, unsigned width, unsigned height, unsigned bpp,
                           unsigned redMask = 0, unsigned greenMask = 0, unsigned blueMask = 0);

}  // namespace pixels
