#pragma once

#include "document/row_bands.h"

#include <FreeImage.h>

#include <cstdint>

namespace document::fast {

// Calls `rowWork(line, y)` for every scan line of `dib`, in row bands on
// both cores when the image is large.
template <typename RowWork>
void ForEachScanLine(FIBITMAP* dib, RowWork&& rowWork)
{
    const unsigned height = FreeImage_GetHeight(dib);
    const unsigned pitch = FreeImage_GetPitch(dib);
    BYTE* bits = FreeImage_GetBits(dib);
    ForEachRowBand(height, std::uint64_t(pitch) * height, [&](unsigned first, unsigned last) {
        for (unsigned y = first; y < last; ++y) rowWork(bits + std::size_t(y) * pitch, y);
    });
}

// Whether the library would report a colour palette (rather than a grey
// ramp) for this image.
inline bool HasColourPalette(FIBITMAP* dib) { return FreeImage_GetColorType(dib) == FIC_PALETTE; }

inline bool IsStandard(FIBITMAP* dib, unsigned bpp)
{
    return FreeImage_HasPixels(dib) && FreeImage_GetImageType(dib) == FIT_BITMAP &&
           FreeImage_GetBPP(dib) == bpp;
}

}  // namespace document::fast
