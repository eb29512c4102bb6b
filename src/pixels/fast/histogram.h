#pragma once

#include <FreeImage.h>

namespace pixels::fast {

// FreeImage_GetHistogram with the library's counts to the last one, for
// standard bitmaps of 8 bits (the raw palette indices, whatever the palette
// and the channel asked for) and of 24 and 32 bits (the grey level of each
// pixel for FICC_BLACK and FICC_RGB, which the library treats alike, or the
// red, green or blue byte). For anything else it answers false and leaves
// `histo` alone, and the caller makes the library call, which refuses some
// of those and counts others.
//
// The library goes pixel by pixel on one core; here the grey levels come a
// line at a time from the vectorised grey conversion, and the rows are
// counted in bands on both cores, each band in tables of its own.
bool TryGetHistogram(FIBITMAP* dib, DWORD* histo, FREE_IMAGE_COLOR_CHANNEL channel);

}  // namespace pixels::fast
