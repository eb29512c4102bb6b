#pragma once

#include <FreeImage.h>

#include <QImage>

namespace document {

// The standard bitmap `dib` (1, 4, 8, 16, 24 or 32 bits per pixel) stretched
// to width x height by nearest-neighbour sampling, as an opaque RGB32 image.
// Destination column x shows source column floor(x * sourceWidth / width),
// likewise for rows counted from the top, so shrinking drops whole rows and
// columns and enlarging repeats them. Alpha is ignored. A null image for any
// other kind of bitmap or an empty size.
QImage SampleNearest(FIBITMAP* dib, int width, int height);

}  // namespace document
