#include "pixels/fast/point_ops.h"
#include "pixels/fast/vector_level.h"
#include "pixels/fast/scan_lines.h"

#include "pixels/fast/vector_intrinsics.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pixels::fast {

namespace {

// The library's gamma curve, read back from the library itself: the
// levels 0 … 255 in one grey row, gamma-corrected by FreeImage_AdjustGamma.
// Taking the curve from the library rather than recomputing its pow()
// calls makes it the same however the library rounds.
bool LibraryCurve(double gamma, std::array<BYTE, 256>& curve)
{
    BitmapPtr ramp(FreeImage_Allocate(256, 1, 8));
    if (!ramp) return false;
    BYTE* line = FreeImage_GetScanLine(ramp.get(), 0);
    for (unsigned level = 0; level < 256; ++level) line[level] = BYTE(level);
    if (!FreeImage_AdjustGamma(ramp.get(), gamma)) return false;
    for (unsigned level = 0; level < 256; ++level) curve[level] = line[level];
    return true;
}

// The curve for two bytes at once: looking levels up bounds this loop, and
// a table of every pair (128 KiB, which stays in the second-level cache)
// halves the look-ups. Built byte by byte, so it reads the same on any
// byte order.
std::vector<std::uint16_t> PairCurve(const std::array<BYTE, 256>& curve)
{
    std::vector<std::uint16_t> pairs(65536);
    for (unsigned value = 0; value < pairs.size(); ++value) {
        const auto index = std::uint16_t(value);
        BYTE bytes[2];
        std::memcpy(bytes, &index, 2);
        bytes[0] = curve[bytes[0]];
        bytes[1] = curve[bytes[1]];
        std::memcpy(&pairs[value], bytes, 2);
    }
    return pairs;
}

inline void ApplyToPair(BYTE* bytes, const std::uint16_t* pairs)
{
    std::uint16_t value;
    std::memcpy(&value, bytes, 2);
    value = pairs[value];
    std::memcpy(bytes, &value, 2);
}

// Every byte of a run of `count` (grey levels, or the channels of 24-bit
// pixels, which the library curves all three).
void ApplyToRun(BYTE* bytes, unsigned count, const std::uint16_t* pairs, const BYTE* curve)
{
    unsigned i = 0;
    for (; i + 2 <= count; i += 2) ApplyToPair(bytes + i, pairs);
    if (i < count) bytes[i] = curve[bytes[i]];
}

// Bytes 0-2 of each 32-bit pixel; the alpha, byte 3, stays.
void ApplyToColours32(BYTE* line, unsigned width, const std::uint16_t* pairs, const BYTE* curve)
{
    for (unsigned x = 0; x < width; ++x) {
        BYTE* pixel = line + std::size_t(x) * 4;
        ApplyToPair(pixel, pairs);
        pixel[2] = curve[pixel[2]];
    }
}

// Bytes 0-2 of every four: the colours of 32-bit pixels, not their alpha.
constexpr std::uint64_t kColourBytesOf32 = 0x7777777777777777;

// The curve's 256 levels, held in four registers of 64: each permute looks
// 128 entries up by the low seven bits of every byte, and the high bit
// picks between the two halves.
struct VbmiCurve {
    __m512i first, second, third, fourth;
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i vbmiLookUp(const VbmiCurve& curve,
                                                                                 __m512i levels)
{
    const __m512i low = _mm512_permutex2var_epi8(curve.first, levels, curve.second);
    const __m512i high = _mm512_permutex2var_epi8(curve.third, levels, curve.fourth);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(levels), low, high);
}

// The bytes of a run that `which` picks (every byte, or kColourBytesOf32),
// 64 at a time: a handful of instructions per 64 bytes, where the pair
// table took two loads and a store per two. Masked loads and stores only
// where they must be (they are slow): for the alpha, and at the run's end,
// so that nothing beyond it is touched.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void vbmiCurveRun(BYTE* bytes, std::size_t count,
                                                                         const BYTE* table,
                                                                         std::uint64_t which)
{
    const VbmiCurve curve{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64),
                          _mm512_loadu_si512(table + 128), _mm512_loadu_si512(table + 192)};
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i curved = vbmiLookUp(curve, _mm512_loadu_si512(bytes + i));
        if (which == ~std::uint64_t(0))
            _mm512_storeu_si512(bytes + i, curved);
        else
            _mm512_mask_storeu_epi8(bytes + i, which, curved);
    }
    if (i < count) {
        const __mmask64 rest = (__mmask64(1) << (count - i)) - 1;
        const __m512i curved = vbmiLookUp(curve, _mm512_maskz_loadu_epi8(rest, bytes + i));
        _mm512_mask_storeu_epi8(bytes + i, rest & which, curved);
    }
}

}  // namespace

bool TryAdjustGamma(FIBITMAP* dib, double gamma)
{
    if (!(gamma > 0)) return false;
    const bool grey = IsStandard(dib, 8) && !HasColourPalette(dib);
    if (!grey && !IsStandard(dib, 24) && !IsStandard(dib, 32)) return false;
    std::array<BYTE, 256> curve;
    if (!LibraryCurve(gamma, curve)) return false;
    const BYTE* table = curve.data();
    const unsigned width = FreeImage_GetWidth(dib);
    const bool colours32 = FreeImage_GetBPP(dib) == 32;
    const unsigned runBytes = FreeImage_GetBPP(dib) / 8 * width;
    if (HasAvx512Vbmi()) {
        const std::uint64_t which = colours32 ? kColourBytesOf32 : ~std::uint64_t(0);
        // At the speed of a copy, so banded as one.
        ForEachScanLine(
            dib, [=](BYTE* line, unsigned) { vbmiCurveRun(line, runBytes, table, which); },
            kCopyBandMinBytes);
        return true;
    }
    const std::vector<std::uint16_t> pairs = PairCurve(curve);
    const std::uint16_t* pairTable = pairs.data();
    if (colours32)
        ForEachScanLine(dib,
                        [=](BYTE* line, unsigned) { ApplyToColours32(line, width, pairTable, table); });
    else
        ForEachScanLine(dib,
                        [=](BYTE* line, unsigned) { ApplyToRun(line, runBytes, pairTable, table); });
    return true;
}

}  // namespace pixels::fast
