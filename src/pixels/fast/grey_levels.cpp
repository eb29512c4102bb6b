#include "pixels/fast/grey_line.h"
#include "pixels/fast/point_ops.h"
#include "pixels/fast/scan_lines.h"
#include "pixels/fast/vector_level.h"

#include "pixels/fast/vector_intrinsics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pixels::fast {

namespace {

// Packs `count` levels into 1-bit pixels, most significant bit first:
// 1 from `threshold` up. Unused bits of the last byte stay 0.
void PackLevels(const BYTE* levels, BYTE* target, unsigned count, BYTE threshold)
{
    const unsigned whole = count / 8;
    for (unsigned i = 0; i < whole; ++i) {
        unsigned byte = 0;
        for (unsigned k = 0; k < 8; ++k) byte |= unsigned(levels[8 * i + k] >= threshold) << (7 - k);
        target[i] = BYTE(byte);
    }
    if (const unsigned rest = count % 8) {
        unsigned byte = 0;
        for (unsigned k = 0; k < rest; ++k)
            byte |= unsigned(levels[8 * whole + k] >= threshold) << (7 - k);
        target[whole] = BYTE(byte);
    }
}

// The same, 64 levels at a time: each comparison's mask is eight bytes of
// packed pixels once the levels within every eight are reversed, since the
// mask's first level is its least significant bit and a packed byte's first
// pixel its most significant.
__attribute__((target("avx512f,avx512bw"))) void avx512PackLevels(const BYTE* levels, BYTE* target,
                                                                  unsigned count, BYTE threshold)
{
    const __m512i reverseEights =
        _mm512_broadcast_i32x4(_mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    const __m512i least = _mm512_set1_epi8(char(threshold));
    unsigned i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i eights = _mm512_shuffle_epi8(_mm512_loadu_si512(levels + i), reverseEights);
        const std::uint64_t packed = _mm512_cmpge_epu8_mask(eights, least);
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the mask's low byte first");
        std::memcpy(target + i / 8, &packed, 8);
    }
    PackLevels(levels + i, target + i / 8, count - i, threshold);
}

void BestPackLevels(const BYTE* levels, BYTE* target, unsigned count, BYTE threshold)
{
    if (HasAvx512Vbmi())
        avx512PackLevels(levels, target, count, threshold);
    else
        PackLevels(levels, target, count, threshold);
}

// Thresholds one line of `Step`-byte pixels (1: grey levels already) into
// 1-bit pixels, a chunk of levels at a time through a buffer on the stack.
template <unsigned Step>
void ThresholdLine(const BYTE* source, BYTE* target, unsigned width, BYTE threshold)
{
    constexpr unsigned kChunk = 1024;  // a multiple of 8
    BYTE levels[kChunk];
    for (unsigned x = 0; x < width; x += kChunk) {
        const unsigned count = std::min(kChunk, width - x);
        const BYTE* pixels = source + std::size_t(x) * Step;
        if constexpr (Step == 1) {
            BestPackLevels(pixels, target + x / 8, count, threshold);
        } else {
            GreyLine(pixels, levels, count, Step);
            BestPackLevels(levels, target + x / 8, count, threshold);
        }
    }
}

}  // namespace

std::optional<BitmapPtr> TryConvertToGreyscale(FIBITMAP* dib)
{
    const bool colour24 = IsStandard(dib, 24);
    if (!colour24 && !IsStandard(dib, 32)) return std::nullopt;
    BitmapPtr grey = AllocateLike(dib, 8);
    if (!grey) return BitmapPtr();
    const unsigned width = FreeImage_GetWidth(dib);
    ForEachLinePair(dib, grey.get(), [colour24, width](const BYTE* source, BYTE* target) {
        GreyLine(source, target, width, colour24 ? 3 : 4);
    });
    return grey;
}

std::optional<BitmapPtr> TryThreshold(FIBITMAP* dib, BYTE threshold)
{
    unsigned step = 0;
    if (IsStandard(dib, 24))
        step = 3;
    else if (IsStandard(dib, 32))
        step = 4;
    // 8-bit images with a black-first grey ramp are thresholded as they are;
    // other palettes go through the library's greyscale conversion.
    else if (IsStandard(dib, 8) && FreeImage_GetColorType(dib) == FIC_MINISBLACK)
        step = 1;
    else
        return std::nullopt;

    BitmapPtr binary(AllocateUnfilled(FIT_BITMAP, FreeImage_GetWidth(dib), FreeImage_GetHeight(dib), 1));
    if (!binary) return BitmapPtr();
    RGBQUAD* palette = FreeImage_GetPalette(binary.get());
    palette[0].rgbRed = palette[0].rgbGreen = palette[0].rgbBlue = 0;
    palette[1].rgbRed = palette[1].rgbGreen = palette[1].rgbBlue = 255;
    const unsigned width = FreeImage_GetWidth(dib);
    ForEachLinePair(dib, binary.get(), [step, width, threshold](const BYTE* source, BYTE* target) {
        switch (step) {
        case 1: ThresholdLine<1>(source, target, width, threshold); break;
        case 3: ThresholdLine<3>(source, target, width, threshold); break;
        default: ThresholdLine<4>(source, target, width, threshold); break;
        }
    });
    // The library copies the metadata last, after the pixels.
    FreeImage_CloneMetadata(binary.get(), dib);
    return binary;
}

}  // namespace pixels::fast
