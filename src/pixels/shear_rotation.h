#pragma once

#include <FreeImage.h>

namespace pixels {

// Rotation of an 8-, 24- or 32-bit standard bitmap by an angle the library
// has brought near zero, by its three shears (horizontal, vertical,
// horizontal) with the same two-pixel filter, offsets, sizes and black
// background, so that the result equals its result to the last bit. The
// last two shears run one output row at a time, so only the first shear's
// image is kept whole. Null when out of memory.
FIBITMAP* ShearRotate(FIBITMAP* source, double degrees);

}  // namespace pixels
