#include "document/fast/point_ops.h"
#include "document/fast/scan_lines.h"

#include <array>

namespace document::fast {

namespace {

// The library's gamma curve, read back from the library itself: the
// levels 0 … 255 in one grey row, gamma-corrected by FreeImage_AdjustGamma.
// Taking the curve from the library rather than recomputing its pow()
// calls makes it the same however the library rounds.
bool libraryCurve(double gamma, std::array<BYTE, 256>& curve)
{
    BitmapPtr ramp(FreeImage_Allocate(256, 1, 8));
    if (!ramp) return false;
    BYTE* line = FreeImage_GetScanLine(ramp.get(), 0);
    for (unsigned level = 0; level < 256; ++level) line[level] = BYTE(level);
    if (!FreeImage_AdjustGamma(ramp.get(), gamma)) return false;
    for (unsigned level = 0; level < 256; ++level) curve[level] = line[level];
    return true;
}

// The curve applied to the first `channels` bytes of each `Step`-byte
// pixel of a line. Everything comes by value so that the byte stores cannot
// make the compiler reload the table's address or the width.
template <unsigned Step, unsigned Channels>
void applyToLine(BYTE* line, unsigned width, const BYTE* curve)
{
    for (unsigned x = 0; x < width; ++x)
        for (unsigned c = 0; c < Channels; ++c) line[x * Step + c] = curve[line[x * Step + c]];
}

template <unsigned Step, unsigned Channels>
void applyToImage(FIBITMAP* dib, const std::array<BYTE, 256>& curve)
{
    const unsigned width = FreeImage_GetWidth(dib);
    const BYTE* table = curve.data();
    ForEachScanLine(dib, [width, table](BYTE* line, unsigned) { applyToLine<Step, Channels>(line, width, table); });
}

}  // namespace

bool TryAdjustGamma(FIBITMAP* dib, double gamma)
{
    if (!(gamma > 0)) return false;
    const bool grey = IsStandard(dib, 8) && !HasColourPalette(dib);
    if (!grey && !IsStandard(dib, 24) && !IsStandard(dib, 32)) return false;
    std::array<BYTE, 256> curve;
    if (!libraryCurve(gamma, curve)) return false;
    switch (FreeImage_GetBPP(dib)) {
    case 8: applyToImage<1, 1>(dib, curve); break;
    case 24: applyToImage<3, 3>(dib, curve); break;
    default: applyToImage<4, 3>(dib, curve); break;  // alpha, byte 3, stays
    }
    return true;
}

}  // namespace document::fast
