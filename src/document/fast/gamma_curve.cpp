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

template <unsigned Step>
void applyToColours(FIBITMAP* dib, const std::array<BYTE, 256>& curve)
{
    const unsigned width = FreeImage_GetWidth(dib);
    ForEachScanLine(dib, [&](BYTE* line, unsigned) {
        for (unsigned x = 0; x < width; ++x) {
            BYTE* pixel = line + std::size_t(x) * Step;
            pixel[0] = curve[pixel[0]];
            pixel[1] = curve[pixel[1]];
            pixel[2] = curve[pixel[2]];
        }
    });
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
    case 8: {
        const unsigned width = FreeImage_GetWidth(dib);
        ForEachScanLine(dib, [&](BYTE* line, unsigned) {
            for (unsigned x = 0; x < width; ++x) line[x] = curve[line[x]];
        });
        break;
    }
    case 24: applyToColours<3>(dib, curve); break;
    default: applyToColours<4>(dib, curve); break;  // alpha, byte 3, stays
    }
    return true;
}

}  // namespace document::fast
