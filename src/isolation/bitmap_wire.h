#pragma once

#include "document/bitmap_ptr.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace isolation {

// The form in which the decode helper hands a decoded bitmap back to the
// program: everything the library keeps with a bitmap (type, size, depth,
// colour masks, palette, transparency, background colour, resolution, ICC
// profile, metadata of every model, thumbnail, pixels) as one byte stream.

// Writes `dib` to the file descriptor; false when a write fails.
bool WriteBitmap(int fd, FIBITMAP* dib);

// Rebuilds the bitmap from the stream WriteBitmap left in the file `fd`
// (which must not change meanwhile). The stream comes from a process that
// handled hostile input, so every count and size is checked against the bytes
// actually present; null when anything is off. The pixels go into
// `preallocated` when it has exactly the shape and row length the stream
// describes (it is then returned); otherwise it is freed and a bitmap of the
// right shape allocated.
document::BitmapPtr ReadBitmap(int fd, document::BitmapPtr preallocated = nullptr);

// What a bitmap's pixel buffer looks like, without its contents. The helper
// announces it as soon as it has read the file's header, so that the program
// can allocate the bitmap while the helper still decodes.
struct BitmapShape {
    std::uint32_t type = 0, width = 0, height = 0, bpp = 0;
    std::uint32_t red = 0, green = 0, blue = 0;  // colour masks
    bool operator==(const BitmapShape&) const = default;
};

BitmapShape ShapeOf(FIBITMAP* dib);

// The announcement is one fixed-size message, small enough for a single
// atomic pipe write.
inline constexpr std::size_t kShapeMessageSize = 32;
bool WriteShape(int fd, const BitmapShape& shape);
std::optional<BitmapShape> ParseShape(const std::byte* message, std::size_t size);

// A bitmap with pixels of `shape`, checked exactly as ReadBitmap checks the
// shapes it reads; null when the library has no such shape or its pixels
// would take more than `maxPixelBytes`.
document::BitmapPtr AllocateBitmap(const BitmapShape& shape, std::uint64_t maxPixelBytes);

}  // namespace isolation
