#pragma once

#include <FreeImage.h>

namespace pixels {

// Exact turns of an 8-, 24- or 32-bit standard bitmap by 90, 180 or 270
// degrees counter-clockwise in the bitmap's bottom-up row order, into a
// fresh bitmap laid out as FreeImage_AllocateT lays it out (default
// palette and resolution, zero row padding): the library's own intermediate
// step before it shears by the remaining angle. Null when out of memory.
FIBITMAP* QuarterTurn(FIBITMAP* source, int quarters);

}  // namespace pixels
