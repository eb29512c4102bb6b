#pragma once

#include "pixels/bitmap_ptr.h"
#include "pixels/row_bands.h"
#include "pixels/unfilled_bitmap.h"

#include <FreeImage.h>

#include <cstdint>

namespace pixels::fast {

// Calls `rowWork(line, y)` for every scan line of `dib`, in row bands on
// both cores when the image holds `minBytes` or more (see row_bands.h).
// `rowWork` is copied per band, so it should capture by value.
template <typename RowWork>
void ForEachScanLine(FIBITMAP* dib, RowWork&& rowWork, std::uint64_t minBytes = kRowBandMinBytes)
{
    const unsigned height = FreeImage_GetHeight(dib);
    const std::size_t pitch = FreeImage_GetPitch(dib);
    BYTE* const bits = FreeImage_GetBits(dib);
    ForEachRowBand(
        height, std::uint64_t(pitch) * height,
        [bits, pitch, &rowWork](unsigned first, unsigned last) {
            // A copy of its own per band: nothing else can reach it, so the
            // compiler keeps what it captured in registers instead of reloading
            // it after every pixel byte written (bytes may alias anything).
            auto work = rowWork;
            for (unsigned y = first; y < last; ++y) work(bits + y * pitch, y);
        },
        2, minBytes);
}

// Runs `lineWork(sourceLine, targetLine)` for every row of the two bitmaps
// of equal height, in row bands when the source holds `minBytes` or more.
template <typename LineWork>
void ForEachLinePair(FIBITMAP* source, FIBITMAP* target, LineWork&& lineWork,
                     std::uint64_t minBytes = kRowBandMinBytes)
{
    const unsigned height = FreeImage_GetHeight(source);
    const std::size_t sourcePitch = FreeImage_GetPitch(source);
    const std::size_t targetPitch = FreeImage_GetPitch(target);
    const BYTE* const sourceBits = FreeImage_GetBits(source);
    BYTE* const targetBits = FreeImage_GetBits(target);
    ForEachRowBand(
        height, std::uint64_t(sourcePitch) * height,
        [=, &lineWork](unsigned first, unsigned last) {
            auto work = lineWork;  // see ForEachScanLine
            for (unsigned y = first; y < last; ++y)
                work(sourceBits + y * sourcePitch, targetBits + y * targetPitch);
        },
        2, minBytes);
}

// The bitmap the library makes for its depth conversions: allocated as
// FreeImage_Allocate does (a grey ramp palette for 8 bits) with the
// source's metadata and nothing else of its header. Its pixels are not
// cleared: the conversions write every line.
inline BitmapPtr AllocateLike(FIBITMAP* source, unsigned bpp, unsigned redMask = 0,
                              unsigned greenMask = 0, unsigned blueMask = 0)
{
    BitmapPtr target(AllocateUnfilled(FIT_BITMAP, FreeImage_GetWidth(source),
                                      FreeImage_GetHeight(source), bpp, redMask, greenMask, blueMask));
    if (target) FreeImage_CloneMetadata(target.get(), source);
    return target;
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
