#pragma once

#include <FreeImage.h>

#include <memory>

namespace pixels {

struct BitmapDeleter {
    void operator()(FIBITMAP* dib) const noexcept { FreeImage_Unload(dib); }
};

// Owner of a FreeImage bitmap that is not (yet) held by an image object.
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

}  // namespace pixels
