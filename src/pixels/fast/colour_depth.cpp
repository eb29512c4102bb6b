#include "pixels/fast/point_ops.h"
#include "pixels/fast/byte_index.h"
#include "pixels/fast/scan_lines.h"
#include "pixels/fast/vector_level.h"

#include "pixels/fast/vector_intrinsics.h"

#include <cstdint>
#include <cstring>

namespace pixels::fast {

namespace {

static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2 && FI_RGBA_ALPHA == 3,
              "the shuffle below keeps the channels in place");

typedef BYTE Bytes16 __attribute__((vector_size(16)));

// One line of 24-bit pixels as 32-bit ones, opaque, from pixel `x` on:
// four pixels at a time, their twelve bytes spread over sixteen by one byte
// shuffle and the alpha bytes set to 0xFF; sixteen bytes are read for
// twelve, so the last few pixels, which may end at the end of the line, go
// one by one.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void Line24To32(const BYTE* source,
                                                                                    BYTE* target,
                                                                                    unsigned width,
                                                                                    unsigned x = 0)
{
    constexpr Bytes16 kSpread = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0};
    constexpr Bytes16 kOpaque = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    for (; x + 6 <= width; x += 4) {
        Bytes16 pixels;
        std::memcpy(&pixels, source + 3 * std::size_t(x), sizeof pixels);
        const Bytes16 opaque = __builtin_shuffle(pixels, kSpread) | kOpaque;
        std::memcpy(target + 4 * std::size_t(x), &opaque, sizeof opaque);
    }
    for (; x < width; ++x) {
        const BYTE* in = source + 3 * std::size_t(x);
        BYTE* out = target + 4 * std::size_t(x);
        out[FI_RGBA_BLUE] = in[FI_RGBA_BLUE];
        out[FI_RGBA_GREEN] = in[FI_RGBA_GREEN];
        out[FI_RGBA_RED] = in[FI_RGBA_RED];
        out[FI_RGBA_ALPHA] = 0xFF;
    }
}

// The same sixteen pixels at a time, by one permute across the register,
// where the shuffle above moves four; the 64 bytes read for 48 stay within
// the line, and the rest of it goes on as above. Answers where it stopped.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) unsigned avx512Line24To32(const BYTE* source,
                                                                                 BYTE* target,
                                                                                 unsigned width)
{
    const __m512i spread = loadIndex(WideningIndex());
    const __m512i opaque = _mm512_set1_epi32(int(0xFF000000U));
    unsigned x = 0;
    for (; 3 * std::size_t(x) + 64 <= 3 * std::size_t(width); x += 16) {
        const __m512i pixels = _mm512_loadu_si512(source + 3 * std::size_t(x));
        _mm512_storeu_si512(target + 4 * std::size_t(x),
                            _mm512_or_si512(_mm512_permutexvar_epi8(spread, pixels), opaque));
    }
    return x;
}

void BestLine24To32(const BYTE* source, BYTE* target, unsigned width)
{
    const unsigned done = HasAvx512Vbmi() ? avx512Line24To32(source, target, width) : 0;
    Line24To32(source, target, width, done);
}

}  // namespace

std::optional<BitmapPtr> TryConvertTo32Bits(FIBITMAP* dib)
{
    if (!IsStandard(dib, 24)) return std::nullopt;
    BitmapPtr target = AllocateLike(dib, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!target) return BitmapPtr();
    const unsigned width = FreeImage_GetWidth(dib);
    // With the permutes this goes at the speed of a copy, and is banded as
    // one (row_bands.h).
    ForEachLinePair(
        dib, target.get(),
        [width](const BYTE* source, BYTE* line) { BestLine24To32(source, line, width); },
        HasAvx512Vbmi() ? kCopyBandMinBytes : kRowBandMinBytes);
    return target;
}

}  // namespace pixels::fast
