#pragma once

#include "pixels/bitmap_ptr.h"
#include "isolation/wire_reader.h"
#include "isolation/wire_record.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace isolation {

// The form in which the decode helper hands a decoded bitmap back to the
// program: everything the library keeps with a bitmap (type, size, depth,
// colour masks, palette, transparency, background colour, resolution, ICC
// profile, metadata of every model, thumbnail, pixels) as one byte stream.

// Writes `dib` to the file descriptor from its offset on; a file longer
// than that (room made ahead) is cut where the stream ends, unless
// `keptLength` is given: then the room stays and the stream's length is
// set there, for a reader told it (ReadBitmap's `length`). Cutting the room
// of a memory file frees its pages, a few tenths of a millisecond of a
// small image's open. With `pixelsStreamed`, the pixels are left out: they
// went down the pixel pipe (pixel_pipe.h). False when a write fails.
bool WriteBitmap(int fd, FIBITMAP* dib, bool pixelsStreamed = false,
                 std::uint64_t* keptLength = nullptr);
// WriteBitmap of `header`, a bitmap loaded without its pixels, with
// `pixels` as its pixels: pitch × height bytes laid out as the bitmap's.
bool WriteBitmapWithPixels(int fd, FIBITMAP* header, const std::byte* pixels,
                           std::uint64_t* keptLength = nullptr);

// The pixels of an image whose record says they came down the pixel pipe:
// those received, when they are `height` lines of `pitch` bytes; empty
// otherwise.
using StreamedPixels = std::function<pixels::PixelMemory(std::uint32_t height, std::uint32_t pitch)>;

// Rebuilds the bitmap from the stream WriteBitmap left in the file `fd`.
// The stream comes from a process that handled hostile input and may still
// be running: every byte of it is read once, into memory of the program's,
// parsed whole and passed through CheckRecord (pixels of at most
// `maxPixelBytes`) before anything is allocated, and every count and size
// is held against the bytes actually present; null when anything is off.
// Whatever the file holds later cannot change what was checked. The file's
// pages are released as the pixels are copied out of it, so it is used up
// afterwards. Pixels that came down the pipe are asked of `streamed` and
// become the bitmap's own (AdoptPixels). A
// `length` other than 0 is where the stream ends, the rest of the file
// being room its writer kept; it must lie within the file.
pixels::BitmapPtr ReadBitmap(int fd, std::uint64_t maxPixelBytes, const CopyProgress& between = {},
                             const StreamedPixels& streamed = {}, std::uint64_t length = 0);

// ReadBitmap for the helper that writes an image. The file is left whole,
// since it is the program's (and the helper may not change it anyway). The
// pixels are read into `room`, memory the caller made ready ahead (whose
// pages are already faulted in), and stay there as the bitmap's, which must
// not outlive it; when they do not fit, or their rows' padding is not zero
// (which the library's copies would not keep), they go into memory of the
// library's own as in ReadBitmap.
pixels::BitmapPtr ReadBitmapInto(int fd, std::uint64_t maxPixelBytes, std::span<std::byte> room);

}  // namespace isolation
