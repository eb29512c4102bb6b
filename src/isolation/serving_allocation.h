#pragma once

#include "pixels/bitmap_ptr.h"

#include <functional>

namespace isolation {

// Runs `allocate` (a library call that allocates a bitmap and zero-fills its
// pixels, which for an image of gigabytes takes seconds to minutes of page
// faults) on a thread of its own, calling `between` every few milliseconds
// meanwhile on this one. When `between` answers false the bitmap is not
// wanted: null is returned, but only once the allocation has finished and
// what it got is freed again, with `between` still called meanwhile (to
// serve the caller's events; its answers then no longer count).
pixels::BitmapPtr AllocateServing(std::function<FIBITMAP*()> allocate,
                                  const std::function<bool()>& between);

}  // namespace isolation
