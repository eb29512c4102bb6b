#pragma once

#include <FreeImage.h>

#include <cstdint>

namespace isolation {

// Writes the bitmap held in `inputFd` (a stream of bitmap_wire.h, whose
// pixels must come to at most `pixelBound` bytes) as format `fif` with
// `flag`, through the library's own writer, into `outputFd` from its start.
// The bitmap's pixels are read where the stream holds them. False when the
// stream is refused, the library reports failure or the file cannot take
// the bytes.
bool EncodeWireBitmap(int inputFd, int outputFd, FREE_IMAGE_FORMAT fif, int flag, std::uint64_t pixelBound);

}  // namespace isolation
