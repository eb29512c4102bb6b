#pragma once

#include "isolation/pixel_pipe.h"
#include "pixels/adopted_pixels.h"

#include <sys/types.h>

#include <cstdint>

namespace isolation {

// A helper that decoded a small image's lines into its own memory leaves
// the pixels out of its result file and says where they are (the report
// HelperReport::kPixelsAt); the program reads them from there, and the
// kernel copies them across once. Written into the result file they cost
// the helper a copy into the file's pages and the program one out of them
// again: more than half a millisecond of a megapixel's open.
//
// Only an image below the pixel pipe's least has its pixels wait so: the
// program allocates their memory before they prove their size. A larger
// one's come down the pipe or in the result file.
inline constexpr bool PixelsMayWaitInHelper(std::uint64_t bytes)
{
    return bytes > 0 && bytes < kPixelPipeLeast;
}

// Reads `bytes` of pixels at `address` in the memory of the helper `pid`
// (a child of this process, not yet reaped) into memory of the program's,
// for `bytes` that PixelsMayWaitInHelper. Empty
// when they cannot all be read; `refused` is set when the system does not
// let the program read its helpers' memory at all (a strict ptrace scope),
// which the program answers with kPixelsIntoFile.
pixels::PixelMemory ReadHelperPixels(pid_t pid, std::uint64_t address, std::uint64_t bytes,
                                     bool& refused);

}  // namespace isolation
