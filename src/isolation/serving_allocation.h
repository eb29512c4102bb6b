#pragma once

#include "pixels/bitmap_ptr.h"

#include <functional>

namespace isolation {

// Runs `allocate` (a library call that allocates a bitmap and zero-fills its
// pixels, which for an image of gigabytes takes seconds to minutes of page
// faults) on a thread of its own, calling `between` every few milliseconds
// meanwhile on this one. When `between` answers false the wait is given up
// and null returned at once; the allocation then finishes unseen and frees
// what it got.
pixels::BitmapPtr AllocateServing(std::function<FIBITMAP*()> allocate,
                                  const std::function<bool()>& between);

}  // namespace isolation
