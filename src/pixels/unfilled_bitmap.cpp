/*
 * Builds a bitmap over uncleared heap memory: it computes the library's row pitch, wraps the
 * memory without copying through FreeImage_ConvertFromRawBitsEx, zeroes only each row's padding
 * and hands the memory to the bitmap through AdoptPixels.
 */
#include "pixels/unfilled_bitmap.h"

#include "pixels/adopted_pixels.h"

#include <cstdint>
#include <cstring>

namespace pixels {

BitmapPtr AllocateUnfilled(FREE_IMAGE_TYPE type, unsigned width, unsigned height, unsigned bpp,
                           unsigned redMask, unsigned greenMask, unsigned blueMask)
{
    // Sizes must fit the library's int parameters.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
    const std::uint64_t lineBytes = (std::uint64_t(width) * bpp + 7) / 8;
    // Rows are padded to 4 bytes: a width of 3 at 24 bpp gives 9 line bytes and a pitch of 12, so
    // 3 bytes per row are zeroed below.
    const std::uint64_t pitch = (std::uint64_t(width) * bpp + 31) / 32 * 4;
    if (pitch > INT32_MAX) return nullptr;
    PixelMemory memory(std::size_t(pitch * height), PixelMemory::Kind::kHeap);
    if (!memory) return nullptr;
#ifndef NDEBUG
    // A kernel that leaves a byte unwritten, counting on the library's
    // clearing, shows in the tests of debug builds.
    std::memset(memory.data(), 0xA5, memory.size());
#endif
    BitmapPtr dib(FreeImage_ConvertFromRawBitsEx(FALSE, reinterpret_cast<BYTE*>(memory.data()), type,
                                                 int(width), int(height), int(pitch), bpp, redMask,
                                                 greenMask, blueMask, FALSE));
    if (!dib) return nullptr;
    if (lineBytes < pitch)
        for (unsigned y = 0; y < height; ++y)
            std::memset(memory.data() + y * pitch + lineBytes, 0, std::size_t(pitch - lineBytes));
    AdoptPixels(dib.get(), std::move(memory));
    return dib;
}

}  // namespace pixels
