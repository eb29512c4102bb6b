#include "pixels/fast/grey_line.h"
#include "pixels/fast/byte_index.h"
#include "pixels/fast/vector_level.h"

#include "pixels/fast/vector_intrinsics.h"

#include <array>
#include <cstddef>

namespace pixels::fast {

namespace {

// The library's formula, with the same single-precision operations in the
// same order, so that every one of the 2^24 colours rounds the same way.
inline BYTE Grey(const BYTE* pixel)
{
    return BYTE(0.2126F * pixel[FI_RGBA_RED] + 0.7152F * pixel[FI_RGBA_GREEN] +
                0.0722F * pixel[FI_RGBA_BLUE] + 0.5F);
}

template <unsigned Step>
void PortableLine(const BYTE* source, BYTE* target, unsigned width)
{
    for (unsigned x = 0; x < width; ++x) target[x] = Grey(source + std::size_t(x) * Step);
}

using ByteMask = std::array<char, 32>;

// Within each 128-bit lane: byte `offset` of pixel j (j = 0 … 3) to byte 0
// of 32-bit element j, the other bytes zero.
template <unsigned Step>
constexpr ByteMask ChannelMask(int offset)
{
    ByteMask mask{};
    for (int i = 0; i < 32; ++i) mask[i] = char(0x80);
    for (int lane = 0; lane < 2; ++lane)
        for (int j = 0; j < 4; ++j) mask[16 * lane + 4 * j] = char(j * int(Step) + offset);
    return mask;
}

__attribute__((target("avx2"))) inline __m256i loadMask(const ByteMask& mask)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask.data()));
}

// Eight pixels at a time: the compiler's own vectorisation of the loop
// above spends most of its time taking the interleaved channels apart, one
// byte shuffle per channel and lane here. Multiplications and additions
// stay separate instructions (no fused multiply-add, which rounds once
// instead of twice), in the formula's order.
template <unsigned Step>
__attribute__((target("avx2"))) void avx2Line(const BYTE* source, BYTE* target, unsigned width)
{
    static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2, "BGR byte order");
    const __m256i redBytes = loadMask(ChannelMask<Step>(FI_RGBA_RED));
    const __m256i greenBytes = loadMask(ChannelMask<Step>(FI_RGBA_GREEN));
    const __m256i blueBytes = loadMask(ChannelMask<Step>(FI_RGBA_BLUE));
    // 24-bit: pixels 0-3 are bytes 0-11, pixels 4-7 bytes 12-23; moved into
    // the two lanes as 32-bit words 0-2 and 3-5.
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    // Byte 0 of each 32-bit level to the first four bytes of its lane.
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, -128, -128, -128, -128, -128, -128, -128, -128,
                                            -128, -128, -128, -128, 0, 4, 8, 12, -128, -128, -128, -128,
                                            -128, -128, -128, -128, -128, -128, -128, -128);
    const __m256 kRed = _mm256_set1_ps(0.2126F);
    const __m256 kGreen = _mm256_set1_ps(0.7152F);
    const __m256 kBlue = _mm256_set1_ps(0.0722F);
    const __m256 kHalf = _mm256_set1_ps(0.5F);

    unsigned x = 0;
    // Each step loads 32 bytes; the last ones are left to the plain loop so
    // that no load reaches past the line.
    for (; std::size_t(x + 8) * Step + (Step == 3 ? 8 : 0) <= std::size_t(width) * Step; x += 8) {
        __m256i pixels =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + std::size_t(x) * Step));
        if constexpr (Step == 3) pixels = _mm256_permutevar8x32_epi32(pixels, spread);
        const __m256 r = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(pixels, redBytes));
        const __m256 g = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(pixels, greenBytes));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(pixels, blueBytes));
        __m256 y = _mm256_add_ps(_mm256_mul_ps(kRed, r), _mm256_mul_ps(kGreen, g));
        y = _mm256_add_ps(y, _mm256_mul_ps(kBlue, b));
        y = _mm256_add_ps(y, kHalf);
        const __m256i levels = _mm256_shuffle_epi8(_mm256_cvttps_epi32(y), gather);
        const __m128i eight =
            _mm_unpacklo_epi32(_mm256_castsi256_si128(levels), _mm256_extracti128_si256(levels, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + x), eight);
    }
    PortableLine<Step>(source + std::size_t(x) * Step, target + x, width - x);
}

// Byte `offset` of pixel j (j = 0 … 15) to byte 0 of 32-bit element j.
template <unsigned Step>
constexpr ByteIndex ElementIndex(int offset)
{
    ByteIndex index{};
    for (int j = 0; j < 16; ++j) index[4 * j] = char(j * int(Step) + offset);
    return index;
}

// Sixteen pixels at a time: one byte permute per channel lifts its sixteen
// bytes straight into the 32-bit elements (zeroing the rest), and one
// instruction packs the levels back into bytes: four shuffles per sixteen
// pixels where the AVX2 loop takes seven per eight, and a third less time
// at 1 MP. (Loads masked to the sixteen pixels' 48 bytes made a large
// image's memory-bound loop a third slower.)
template <unsigned Step>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void avx512Line(const BYTE* source, BYTE* target,
                                                                       unsigned width)
{
    static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2, "BGR byte order");
    const __m512i redBytes = loadIndex(ElementIndex<Step>(FI_RGBA_RED));
    const __m512i greenBytes = loadIndex(ElementIndex<Step>(FI_RGBA_GREEN));
    const __m512i blueBytes = loadIndex(ElementIndex<Step>(FI_RGBA_BLUE));
    constexpr __mmask64 kLowBytes = 0x1111111111111111;
    const __m512 kRed = _mm512_set1_ps(0.2126F);
    const __m512 kGreen = _mm512_set1_ps(0.7152F);
    const __m512 kBlue = _mm512_set1_ps(0.0722F);
    const __m512 kHalf = _mm512_set1_ps(0.5F);

    unsigned x = 0;
    // Each step loads 64 bytes; the last ones are left to the plain loop so
    // that no load reaches past the line.
    for (; std::size_t(x) * Step + 64 <= std::size_t(width) * Step; x += 16) {
        const __m512i pixels = _mm512_loadu_si512(source + std::size_t(x) * Step);
        const __m512 r = _mm512_cvtepi32_ps(_mm512_maskz_permutexvar_epi8(kLowBytes, redBytes, pixels));
        const __m512 g =
            _mm512_cvtepi32_ps(_mm512_maskz_permutexvar_epi8(kLowBytes, greenBytes, pixels));
        const __m512 b = _mm512_cvtepi32_ps(_mm512_maskz_permutexvar_epi8(kLowBytes, blueBytes, pixels));
        __m512 y = _mm512_add_ps(_mm512_mul_ps(kRed, r), _mm512_mul_ps(kGreen, g));
        y = _mm512_add_ps(y, _mm512_mul_ps(kBlue, b));
        y = _mm512_add_ps(y, kHalf);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x),
                         _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(y)));
    }
    PortableLine<Step>(source + std::size_t(x) * Step, target + x, width - x);
}

template <unsigned Step>
void BestLine(const BYTE* source, BYTE* target, unsigned width)
{
    if (HasAvx512Vbmi()) return avx512Line<Step>(source, target, width);
    if (HasAvx2()) return avx2Line<Step>(source, target, width);
    PortableLine<Step>(source, target, width);
}

}  // namespace

void GreyLine(const BYTE* source, BYTE* target, unsigned width, unsigned step)
{
    if (step == 3)
        BestLine<3>(source, target, width);
    else
        BestLine<4>(source, target, width);
}

}  // namespace pixels::fast
