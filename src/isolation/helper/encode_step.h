#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <cstdio>
#include <span>

namespace isolation {

// Writes the bitmap held in `inputFd` (a stream of bitmap_wire.h, whose
// pixels must come to at most `pixelBound` bytes) as format `fif` with
// `flag`, through the library's own writer, into `output` (opened for
// reading and writing: some writers read back what they wrote) as
// FreeImage_Save writes a file. The bitmap's pixels are read into `room`
// where they fit (ReadBitmapInto). False when the stream is refused, the
// library reports failure or the file cannot take the bytes.
bool EncodeWireBitmap(int inputFd, std::FILE* output, FREE_IMAGE_FORMAT fif, int flag,
                      std::uint64_t pixelBound, std::span<std::byte> room = {});

}  // namespace isolation
