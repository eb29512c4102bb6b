#include "pixels/fast/point_ops.h"
#include "pixels/fast/byte_index.h"
#include "pixels/fast/scan_lines.h"
#include "pixels/fast/vector_level.h"

#include "pixels/fast/vector_intrinsics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pixels::fast {

namespace {

// Extra bytes of the copy a line is reversed from: the vector loop below
// reads a byte beyond the line's pixels.
constexpr std::size_t kScratchSlack = 64;

// How many pixels of `Size` bytes one 64-byte register reverses at a time.
template <unsigned Size>
constexpr unsigned kChunkPixels = 64 / Size;

// Pixel j of a chunk from pixel kChunkPixels - 1 - j, byte for byte.
template <unsigned Size>
constexpr ByteIndex ReversingIndex()
{
    ByteIndex index{};
    constexpr unsigned n = kChunkPixels<Size>;
    for (unsigned j = 0; j < n; ++j)
        for (unsigned c = 0; c < Size; ++c) index[j * Size + c] = char((n - 1 - j) * Size + c);
    return index;
}

// Reverses `line`'s first pixels from the copy `scratch`, a register's
// worth at a time, and answers how many it did: one permute per 64 bytes
// (63 for 24-bit pixels), where the plain loop moves one pixel at a time.
// Each store writes 64 bytes, any beyond the chunk overwritten by the next
// one, so the loop stops while 64 bytes still fit in the line.
template <unsigned Size>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) unsigned avx512ReverseLine(BYTE* line,
                                                                                  const BYTE* scratch,
                                                                                  unsigned width)
{
    constexpr unsigned n = kChunkPixels<Size>;
    const __m512i index = loadIndex(ReversingIndex<Size>());
    unsigned x = 0;
    for (; std::size_t(x) * Size + 64 <= std::size_t(width) * Size; x += n) {
        const __m512i pixels = _mm512_loadu_si512(scratch + std::size_t(width - x - n) * Size);
        _mm512_storeu_si512(line + std::size_t(x) * Size, _mm512_permutexvar_epi8(index, pixels));
    }
    return x;
}

// Reverses the order of `width` pixels of `Size` bytes, through `scratch`
// (a line's worth and kScratchSlack bytes more). A fixed size lets the
// compiler move each pixel as whole words.
template <unsigned Size>
void ReverseLine(BYTE* line, BYTE* scratch, unsigned width)
{
    std::memcpy(scratch, line, std::size_t(width) * Size);
    const BYTE* last = scratch + std::size_t(width - 1) * Size;
    unsigned x = 0;
    if constexpr (Size == 1 || Size == 3 || Size == 4)
        if (HasAvx512Vbmi()) x = avx512ReverseLine<Size>(line, scratch, width);
    if constexpr (Size == 3) {
        // Three-byte moves take two instructions each way; four-byte ones
        // take one. Each writes one byte too many, which the next pixel
        // overwrites; the last pixel is moved exactly, to stay in the line.
        for (; x + 1 < width; ++x) std::memcpy(line + std::size_t(x) * 3, last - std::size_t(x) * 3, 4);
    }
    for (; x < width; ++x) std::memcpy(line + std::size_t(x) * Size, last - std::size_t(x) * Size, Size);
}

template <unsigned Size>
void FlipEveryLine(FIBITMAP* dib)
{
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    const std::size_t pitch = FreeImage_GetPitch(dib);
    BYTE* const bits = FreeImage_GetBits(dib);
    ForEachRowBand(height, std::uint64_t(pitch) * height, [=](unsigned first, unsigned last) {
        std::vector<BYTE> scratch(pitch + kScratchSlack);
        for (unsigned y = first; y < last; ++y)
            ReverseLine<Size>(bits + y * pitch, scratch.data(), width);
    });
}

// Memory bound on large images, yet the plain (SSE2) form of this loop does
// not keep up with memory on one core; the AVX2 form does.
// The bytes up to the first 64-byte boundary go first, one by one: the
// library's pixels are aligned to 16 bytes only, and a vector store that
// straddles two cache lines costs both: a 24 MP invert took a fifth longer.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void invertBytes(BYTE* bytes,
                                                                                     std::size_t count)
{
    const std::size_t head = std::min(count, std::size_t(-reinterpret_cast<std::uintptr_t>(bytes) & 63));
    for (std::size_t i = 0; i < head; ++i) bytes[i] = BYTE(~bytes[i]);
    for (std::size_t i = head; i < count; ++i) bytes[i] = BYTE(~bytes[i]);
}

}  // namespace

bool TryInvert(FIBITMAP* dib)
{
    if (!FreeImage_HasPixels(dib) || FreeImage_GetImageType(dib) != FIT_BITMAP) return false;
    switch (FreeImage_GetBPP(dib)) {
    case 1:
    case 4:
    case 8:
        // The library inverts a colour palette's entries instead.
        if (HasColourPalette(dib)) return false;
        break;
    case 24:
    case 32: break;
    default: return false;
    }
    // Both branches of the library invert exactly the line's bytes: every
    // channel of every pixel, and for packed depths the unused bits of the
    // last byte too; the padding up to the pitch stays.
    const unsigned lineBytes = FreeImage_GetLine(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    const std::size_t pitch = FreeImage_GetPitch(dib);
    BYTE* const bits = FreeImage_GetBits(dib);
    // Lines without padding make one run of bytes per band.
    const bool whole = lineBytes == pitch;
    ForEachRowBand(
        height, std::uint64_t(pitch) * height,
        [=](unsigned first, unsigned last) {
            if (whole) {
                invertBytes(bits + first * pitch, (last - first) * pitch);
                return;
            }
            for (unsigned y = first; y < last; ++y) invertBytes(bits + y * pitch, lineBytes);
        },
        2, kCopyBandMinBytes);
    return true;
}

bool TryFlipHorizontal(FIBITMAP* dib)
{
    // Packed depths stay with the library: it reverses whole bytes of 4-bit
    // lines, which moves an odd width's pixels by half a byte.
    if (!FreeImage_HasPixels(dib)) return false;
    switch (FreeImage_GetBPP(dib)) {
    case 8: FlipEveryLine<1>(dib); return true;
    case 16: FlipEveryLine<2>(dib); return true;
    case 24: FlipEveryLine<3>(dib); return true;
    case 32: FlipEveryLine<4>(dib); return true;
    case 48: FlipEveryLine<6>(dib); return true;
    case 64: FlipEveryLine<8>(dib); return true;
    case 96: FlipEveryLine<12>(dib); return true;
    case 128: FlipEveryLine<16>(dib); return true;
    default: return false;
    }
}

bool TryFlipVertical(FIBITMAP* dib)
{
    if (!FreeImage_HasPixels(dib)) return false;
    const unsigned height = FreeImage_GetHeight(dib);
    const std::size_t pitch = FreeImage_GetPitch(dib);
    BYTE* const bits = FreeImage_GetBits(dib);
    // Row pairs (y, height - 1 - y) for y in the lower half, whole pitch
    // each as the library swaps them.
    ForEachRowBand(
        height / 2, std::uint64_t(pitch) * height,
        [=](unsigned first, unsigned last) {
            for (unsigned y = first; y < last; ++y) {
                BYTE* lower = bits + y * pitch;
                std::swap_ranges(lower, lower + pitch, bits + (height - 1 - y) * pitch);
            }
        },
        2, kCopyBandMinBytes);
    return true;
}

}  // namespace pixels::fast
