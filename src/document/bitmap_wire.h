#pragma once

#include "document/bitmap_ptr.h"

#include <FreeImage.h>

#include <cstddef>

namespace document {

// The form in which the decode helper hands a decoded bitmap back to the
// program: everything the library keeps with a bitmap (type, size, depth,
// colour masks, palette, transparency, background colour, resolution, ICC
// profile, metadata of every model, thumbnail, pixels) as one byte stream.

// Writes `dib` to the file descriptor; false when a write fails.
bool WriteBitmap(int fd, FIBITMAP* dib);

// Rebuilds the bitmap from the stream WriteBitmap left in the file `fd`
// (which must not change meanwhile). The stream comes from a process that
// handled hostile input, so every count and size is checked against the bytes
// actually present; null when anything is off.
BitmapPtr ReadBitmap(int fd);

}  // namespace document
