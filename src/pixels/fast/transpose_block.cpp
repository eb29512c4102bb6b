#include "pixels/fast/transpose_block.h"
#include "pixels/fast/byte_index.h"

#include "pixels/fast/vector_intrinsics.h"

namespace pixels::fast {

namespace {

using Byte = std::uint8_t;

// The 48 bytes of sixteen 3-byte pixels.
constexpr __mmask64 kThreeByteBlock = (__mmask64(1) << 48) - 1;

// A masked load of 48 bytes made a turn a sixth slower than a plain one of 64.
template <unsigned Channels>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i LoadRow(const Byte* row, bool slack)
{
    if constexpr (Channels == 1)
        return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    if constexpr (Channels == 3)
        return _mm512_permutexvar_epi8(
            loadIndex(WideningIndex()),
            slack ? _mm512_loadu_si512(row) : _mm512_maskz_loadu_epi8(kThreeByteBlock, row));
    if constexpr (Channels == 4) return _mm512_loadu_si512(row);
}

template <unsigned Channels>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void StoreLine(Byte* line, __m512i pixels)
{
    if constexpr (Channels == 1)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line), _mm512_cvtepi32_epi8(pixels));
    if constexpr (Channels == 3)
        _mm512_mask_storeu_epi8(line, kThreeByteBlock,
                                _mm512_permutexvar_epi8(loadIndex(NarrowingIndex()), pixels));
    if constexpr (Channels == 4) _mm512_storeu_si512(line, pixels);
}

// Transposes 16 x 16 four-byte elements in four rounds of pairwise merges,
// each halving the distance between the elements that end up together:
// afterwards r[j] holds element j of every former r[i].
__attribute__((target("avx512f"))) void TransposeWords(__m512i r[16])
{
    // Per 128-bit lane L: a[i] holds rows i and i+1 (i even) of columns
    // 4L and 4L+1, a[i+1] of columns 4L+2 and 4L+3.
    __m512i a[16];
    for (int i = 0; i < 16; i += 2) {
        a[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
        a[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
    // b[4g + k], lane L: rows 4g to 4g+3 of column 4L + k.
    __m512i b[16];
    for (int g = 0; g < 16; g += 4) {
        b[g] = _mm512_unpacklo_epi64(a[g], a[g + 2]);
        b[g + 1] = _mm512_unpackhi_epi64(a[g], a[g + 2]);
        b[g + 2] = _mm512_unpacklo_epi64(a[g + 1], a[g + 3]);
        b[g + 3] = _mm512_unpackhi_epi64(a[g + 1], a[g + 3]);
    }
    // Lanes chosen across registers: 0x88 takes lanes 0 and 2 of each
    // operand, 0xDD lanes 1 and 3. low[h][k] holds rows 8h to 8h+7 of
    // columns k and 8 + k, high[h][k] of columns 4 + k and 12 + k.
    __m512i low[2][4], high[2][4];
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < 4; ++k) {
            low[h][k] = _mm512_shuffle_i32x4(b[8 * h + k], b[8 * h + 4 + k], 0x88);
            high[h][k] = _mm512_shuffle_i32x4(b[8 * h + k], b[8 * h + 4 + k], 0xDD);
        }
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm512_shuffle_i32x4(low[0][k], low[1][k], 0x88);
        r[8 + k] = _mm512_shuffle_i32x4(low[0][k], low[1][k], 0xDD);
        r[4 + k] = _mm512_shuffle_i32x4(high[0][k], high[1][k], 0x88);
        r[12 + k] = _mm512_shuffle_i32x4(high[0][k], high[1][k], 0xDD);
    }
}

// Every pixel is widened to four bytes, so that one transposition of
// words serves all three sizes: a pixel-by-pixel copy along a column does
// one load and one store per pixel, this about one register operation per
// two pixels.
template <unsigned Channels>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void avx512TransposeBlock(
    const Byte* const rows[kBlockPixels], Byte* const lines[kBlockPixels], bool slack)
{
    __m512i block[kBlockPixels];
    for (unsigned i = 0; i < kBlockPixels; ++i) block[i] = LoadRow<Channels>(rows[i], slack);
    TransposeWords(block);
    for (unsigned j = 0; j < kBlockPixels; ++j) StoreLine<Channels>(lines[j], block[j]);
}

}  // namespace

// The vector code lives in a template of its own: instances of the
// header's template take their attributes from its declaration there,
// which every processor level includes, and would be built without AVX-512.
template <>
void TransposeBlock<1>(const Byte* const rows[kBlockPixels], Byte* const lines[kBlockPixels], bool slack)
{
    avx512TransposeBlock<1>(rows, lines, slack);
}

template <>
void TransposeBlock<3>(const Byte* const rows[kBlockPixels], Byte* const lines[kBlockPixels], bool slack)
{
    avx512TransposeBlock<3>(rows, lines, slack);
}

template <>
void TransposeBlock<4>(const Byte* const rows[kBlockPixels], Byte* const lines[kBlockPixels], bool slack)
{
    avx512TransposeBlock<4>(rows, lines, slack);
}

}  // namespace pixels::fast
