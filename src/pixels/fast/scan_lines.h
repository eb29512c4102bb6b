#pragma once

#include "pixels/row_bands.h"

#include <FreeImage.h>

#include <cstdint>

namespace pixels::fast {

// Calls `rowWork(line, y)` for every scan line of `dib`, in row bands on
// both cores when the image is large. `rowWork` is copied per band, so it
// should capture by value.
template <typename RowWork>
void ForEachScanLine(FIBITMAP* dib, RowWork&& rowWork)
{
    const unsigned height = FreeImage_GetHeight(dib);
    const std::size_t pitch = FreeImage_GetPitch(dib);
    BYTE* const bits = FreeImage_GetBits(dib);
    ForEachRowBand(height, std::uint64_t(pitch) * height,
                   [bits, pitch, &rowWork](unsigned first, unsigned last) {
                       // A copy of its own per band: nothing else can reach it, so the
                       // compiler keeps what it captured in registers instead of reloading
                       // it after every pixel byte written (bytes may alias anything).
                       auto work = rowWork;
                       for (unsigned y = first; y < last; ++y) work(bits + y * pitch, y);
                   });
}

// Whether the library would report a colour palette (rather than a grey
// ramp) for this image.
inline bool HasColourPalette(FIBITMAP* dib)
{
    return FreeImage_GetColorType(dib) == FIC_PALETTE;
}

inline bool IsStandard(FIBITMAP* dib, unsigned bpp)
{
    return FreeImage_HasPixels(dib) && FreeImage_GetImageType(dib) == FIT_BITMAP &&
           FreeImage_GetBPP(dib) == bpp;
}

}  // namespace pixels::fast
