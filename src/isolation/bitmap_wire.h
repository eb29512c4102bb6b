#pragma once

#include "pixels/bitmap_ptr.h"
#include "isolation/wire_record.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace isolation {

// The form in which the decode helper hands a decoded bitmap back to the
// program: everything the library keeps with a bitmap (type, size, depth,
// colour masks, palette, transparency, background colour, resolution, ICC
// profile, metadata of every model, thumbnail, pixels) as one byte stream.

// Writes `dib` to the file descriptor from its offset on; a file longer
// than that (room made ahead) is cut where the stream ends. False when a
// write fails.
bool WriteBitmap(int fd, FIBITMAP* dib);

// Called between pieces of a long pixel copy; false abandons the read.
using CopyProgress = std::function<bool()>;

// Rebuilds the bitmap from the stream WriteBitmap left in the file `fd`
// (which must not change meanwhile). The stream comes from a process that
// handled hostile input: it is parsed whole and passed through CheckRecord
// (pixels of at most `maxPixelBytes`) before anything is allocated, and every
// count and size is held against the bytes actually present; null when
// anything is off. The file's pages are released as the pixels are copied
// out of it, so it is used up afterwards.
pixels::BitmapPtr ReadBitmap(int fd, std::uint64_t maxPixelBytes, const CopyProgress& between = {});

// A bitmap rebuilt as ReadBitmap does, except that its pixels stay where the
// stream holds them, in a private mapping of the file, instead of being
// copied out: for the helper that writes an image, which only reads it, the
// stream's pages are the bitmap's. (Rows whose padding is not zero are
// copied after all; see PaddingIsZero.) A write to the pixels stays in this
// process, and the file stays whole. get() is null when the stream is
// refused.
class MappedBitmap {
public:
    MappedBitmap(int fd, std::uint64_t maxPixelBytes);
    ~MappedBitmap();
    MappedBitmap(const MappedBitmap&) = delete;
    MappedBitmap& operator=(const MappedBitmap&) = delete;

    FIBITMAP* get() const { return dib_.get(); }

private:
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
    pixels::BitmapPtr dib_;
};

}  // namespace isolation
