#include "pixels/quarter_turns.h"

#include "pixels/bitmap_ptr.h"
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

// dst(x, y) = src(column(y), row(x)) for a transposing turn, where the
// turn decides how (x, y) map to source coordinates.
template <unsigned Channels, bool Clockwise>
void TransposeBand(FIBITMAP* source, FIBITMAP* target, unsigned firstRow, unsigned endRow)
{
    const unsigned dstWidth = FreeImage_GetWidth(target);
    const unsigned dstHeight = FreeImage_GetHeight(target);
    const std::size_t sourcePitch = FreeImage_GetPitch(source);
    const std::size_t targetPitch = FreeImage_GetPitch(target);
    const Byte* sourceBits = FreeImage_GetBits(source);
    Byte* targetBits = FreeImage_GetBits(target);
    for (unsigned ys = firstRow; ys < endRow; ys += kTile) {
        const unsigned ye = std::min(endRow, ys + kTile);
        for (unsigned xs = 0; xs < dstWidth; xs += kTile) {
            const unsigned xe = std::min(dstWidth, xs + kTile);
            for (unsigned y = ys; y < ye; ++y) {
                Byte* out = targetBits + y * targetPitch + std::size_t(xs) * Channels;
                // 90 degrees: row x of the source, column dstHeight - 1 - y;
                // 270 degrees: row dstWidth - 1 - x of the source, column y.
                const unsigned column = Clockwise ? dstHeight - 1 - y : y;
                const unsigned row = Clockwise ? xs : dstWidth - 1 - xs;
                const Byte* in = sourceBits + row * sourcePitch + std::size_t(column) * Channels;
                const auto step = std::ptrdiff_t(Clockwise ? sourcePitch : -sourcePitch);
                CopyPixels<Channels>(out, in, xe - xs, step, xe == dstWidth, column + 1 < dstHeight);
            }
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
    // Half turns are banded over source rows, the others over target rows.
    const unsigned rows = across ? width : height;
    const std::size_t bandRows = platform::RowsPerBand(std::size_t(width + height) * bpp / 8);
    platform::ParallelRows(rows, bandRows, [&](std::size_t first, std::size_t end) {
        switch (bpp) {
        case 8: TurnBand<1>(source, target.get(), quarters, unsigned(first), unsigned(end)); break;
        case 24: TurnBand<3>(source, target.get(), quarters, unsigned(first), unsigned(end)); break;
        default: TurnBand<4>(source, target.get(), quarters, unsigned(first), unsigned(end)); break;
        }
    });
    return target.release();
}

}  // namespace pixels
