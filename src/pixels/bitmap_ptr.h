#pragma once

#include "pixels/adopted_pixels.h"

#include <FreeImage.h>

#include <memory>

namespace pixels {

struct BitmapDeleter {
    void operator()(FIBITMAP* dib) const noexcept { UnloadBitmap(dib); }
};

// Owner of a FreeImage bitmap that is not (yet) held by an image object.
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

}  // namespace pixels
