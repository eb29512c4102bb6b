#include "pixels/quarter_turns.h"

#include "pixels/bitmap_ptr.h"
#include "pixels/fast/transpose_block.h"
#include "pixels/fast/vector_level.h"
#include "pixels/unfilled_bitmap.h"
#include "platform/parallel_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pixels {
namespace {

using Byte = std::uint8_t;

// Tiles keep both the rows read and the rows written in cache while a
// transposition walks across them.
constexpr unsigned kTile = 64;

template <unsigned Channels>
void CopyPixel(Byte* to, const Byte* from)
{
    std::memcpy(to, from, Channels);
}

// Copies `count` pixels to consecutive places from places `step` bytes
// apart. A 24-bit pixel moves as four bytes (one load and one store, where
// three bytes take two of each): the byte too many that each writes is the
// next pixel's, written next; the last pixel of a line moves exactly
// (`lastOfLine`), and so does every pixel of a source column whose fourth
// byte could lie past the image (`wideReads` false).
template <unsigned Channels>
void CopyPixels(Byte* out, const Byte* in, unsigned count, std::ptrdiff_t step, bool lastOfLine,
                bool wideReads)
{
    unsigned x = 0;
    if constexpr (Channels == 3) {
        if (wideReads)
            for (const unsigned wide = lastOfLine ? count - 1 : count; x < wide;
                 ++x, out += 3, in += step)
                std::memcpy(out, in, 4);
    }
    for (; x < count; ++x, out += Channels, in += step) CopyPixel<Channels>(out, in);
}

// Where a transposing turn takes its pixels from: dst(x, y) = src(column(y),
// row(x)).
template <unsigned Channels, bool Clockwise>
struct Transposition {
    Transposition(FIBITMAP* source, FIBITMAP* target)
        : dstWidth(FreeImage_GetWidth(target)),
          dstHeight(FreeImage_GetHeight(target)),
          sourcePitch(FreeImage_GetPitch(source)),
          targetPitch(FreeImage_GetPitch(target)),
          sourceBits(FreeImage_GetBits(source)),
          targetBits(FreeImage_GetBits(target))
    {
    }

    // 90 degrees: row x of the source, column dstHeight - 1 - y;
    // 270 degrees: row dstWidth - 1 - x of the source, column y.
    unsigned Column(unsigned y) const { return Clockwise ? dstHeight - 1 - y : y; }
    unsigned Row(unsigned x) const { return Clockwise ? x : dstWidth - 1 - x; }
    const Byte* Source(unsigned x, unsigned y) const
    {
        return sourceBits + Row(x) * sourcePitch + std::size_t(Column(y)) * Channels;
    }
    Byte* Target(unsigned x, unsigned y) const
    {
        return targetBits + y * targetPitch + std::size_t(x) * Channels;
    }

    // dst(x, y) for the pixels [x, end) of line y.
    void CopyLine(unsigned x, unsigned end, unsigned y) const
    {
        const auto step = std::ptrdiff_t(Clockwise ? sourcePitch : -sourcePitch);
        CopyPixels<Channels>(Target(x, y), Source(x, y), end - x, step, end == dstWidth,
                             Column(y) + 1 < dstHeight);
    }

    // dst over the block of 16 x 16 pixels from (x, y): the source rows of
    // its columns, each from the lowest source column the block takes (that
    // of its last line at 90 degrees, of its first at 270) on, transposed.
    void CopyBlock(unsigned x, unsigned y) const
    {
        constexpr unsigned n = fast::kBlockPixels;
        const Byte* rows[n];
        Byte* lines[n];
        const unsigned firstColumn = Clockwise ? Column(y + n - 1) : Column(y);
        for (unsigned i = 0; i < n; ++i)
            rows[i] = sourceBits + Row(x + i) * sourcePitch + std::size_t(firstColumn) * Channels;
        for (unsigned j = 0; j < n; ++j) lines[j] = Target(x, Clockwise ? y + n - 1 - j : y + j);
        // The lines are mostly memory new to the caches, in sixteen streams
        // too many for the processor to foresee: asking for them two blocks
        // ahead took a third off a megapixel turn.
        if (x + 2 * n < dstWidth)
            for (unsigned j = 0; j < n; ++j) __builtin_prefetch(lines[j] + 2 * n * Channels, 1, 3);
        const bool slack = std::size_t(firstColumn) * Channels + 64 <= sourcePitch;
        fast::TransposeBlock<Channels>(rows, lines, slack);
    }

    const unsigned dstWidth;
    const unsigned dstHeight;
    const std::size_t sourcePitch;
    const std::size_t targetPitch;
    const Byte* const sourceBits;
    Byte* const targetBits;
};

template <unsigned Channels, bool Clockwise>
void TransposeBand(FIBITMAP* source, FIBITMAP* target, unsigned firstRow, unsigned endRow)
{
    const Transposition<Channels, Clockwise> turn(source, target);
    if (fast::HasAvx512Vbmi()) {
        // Sixteen lines at a time, in blocks of 16 x 16 pixels by register
        // transposition, the lines' last pixels one by one.
        constexpr unsigned n = fast::kBlockPixels;
        const unsigned blockColumnsEnd = turn.dstWidth / n * n;
        for (; endRow - firstRow >= n; firstRow += n) {
            for (unsigned x = 0; x < blockColumnsEnd; x += n) turn.CopyBlock(x, firstRow);
            if (blockColumnsEnd < turn.dstWidth)
                for (unsigned y = firstRow; y < firstRow + n; ++y)
                    turn.CopyLine(blockColumnsEnd, turn.dstWidth, y);
        }
    }
    for (unsigned ys = firstRow; ys < endRow; ys += kTile) {
        const unsigned ye = std::min(endRow, ys + kTile);
        for (unsigned xs = 0; xs < turn.dstWidth; xs += kTile) {
            const unsigned xe = std::min(turn.dstWidth, xs + kTile);
            for (unsigned y = ys; y < ye; ++y) turn.CopyLine(xs, xe, y);
        }
    }
}

template <unsigned Channels>
void HalfTurnBand(FIBITMAP* source, FIBITMAP* target, unsigned firstRow, unsigned endRow)
{
    const unsigned width = FreeImage_GetWidth(source);
    const unsigned height = FreeImage_GetHeight(source);
    for (unsigned y = firstRow; y < endRow; ++y) {
        const Byte* in = FreeImage_GetScanLine(source, int(y));
        Byte* out =
            FreeImage_GetScanLine(target, int(height - 1 - y)) + std::size_t(width - 1) * Channels;
        for (unsigned x = 0; x < width; ++x, in += Channels, out -= Channels)
            CopyPixel<Channels>(out, in);
    }
}

template <unsigned Channels>
void TurnBand(FIBITMAP* source, FIBITMAP* target, int quarters, unsigned firstRow, unsigned endRow)
{
    if (quarters == 1)
        TransposeBand<Channels, true>(source, target, firstRow, endRow);
    else if (quarters == 3)
        TransposeBand<Channels, false>(source, target, firstRow, endRow);
    else
        HalfTurnBand<Channels>(source, target, firstRow, endRow);
}

}  // namespace

FIBITMAP* QuarterTurn(FIBITMAP* source, int quarters)
{
    const unsigned bpp = FreeImage_GetBPP(source);
    const unsigned width = FreeImage_GetWidth(source);
    const unsigned height = FreeImage_GetHeight(source);
    const bool across = quarters != 2;
    // Every line is written whole: memory the library would clear first.
    BitmapPtr target =
        AllocateUnfilled(FIT_BITMAP, across ? height : width, across ? width : height, bpp);
    if (!target) return nullptr;
    // Half turns are banded over source rows, the others over target rows,
    // in whole sixteens of rows, where the transposing blocks start.
    const unsigned rows = across ? width : height;
    constexpr unsigned kGroup = fast::kBlockPixels;
    const std::size_t groups = (std::size_t(rows) + kGroup - 1) / kGroup;
    const std::size_t bandGroups =
        std::max<std::size_t>(1, platform::RowsPerBand(std::size_t(width + height) * bpp / 8) / kGroup);
    platform::ParallelRows(groups, bandGroups, [&](std::size_t firstGroup, std::size_t endGroup) {
        const auto first = unsigned(firstGroup * kGroup);
        const auto end = unsigned(std::min<std::size_t>(endGroup * kGroup, rows));
        switch (bpp) {
        case 8: TurnBand<1>(source, target.get(), quarters, first, end); break;
        case 24: TurnBand<3>(source, target.get(), quarters, first, end); break;
        default: TurnBand<4>(source, target.get(), quarters, first, end); break;
        }
    });
    return target.release();
}

}  // namespace pixels
