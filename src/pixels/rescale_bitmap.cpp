#include "pixels/rescale_bitmap.h"

#include "pixels/adopted_pixels.h"
#include "pixels/rescale_fixed.h"
#include "pixels/rescale_four_rows.h"
#include "pixels/unfilled_bitmap.h"
#include "pixels/resize_weights.h"
#include "platform/parallel_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// The library filters in doubles, one destination sample at a time, adding
// weight times source sample for each source position in turn. The loops
// below keep that order of additions for every sample and never fuse a
// multiply with an add (the file is built with -ffp-contract=off), so each
// sum rounds exactly as the library's does; they only compute many samples
// side by side (eight doubles a step on processors with AVX-512, which get
// clones of their own).
namespace pixels {
namespace {

using Byte = std::uint8_t;

Byte ToByte(double value)
{
    // The library's CLAMP<int>((int)(value + 0.5), 0, 0xFF).
    const int rounded = int(value + 0.5);
    return Byte(rounded < 0 ? 0 : (rounded > 0xFF ? 0xFF : rounded));
}

// The library treats 8-bit images with its own linear greyscale palette, or
// its exact reverse, as plain grey levels; other palettes it looks up.
enum class Grey { kNone, kLinear, kReversed };

Grey GreyPalette(FIBITMAP* dib)
{
    const RGBQUAD* palette = FreeImage_GetPalette(dib);
    if (!palette || FreeImage_GetColorsUsed(dib) != 256) return Grey::kNone;
    bool linear = true;
    bool reversed = true;
    for (unsigned i = 0; i < 256; ++i) {
        const RGBQUAD& entry = palette[i];
        if (entry.rgbRed != entry.rgbGreen || entry.rgbRed != entry.rgbBlue) return Grey::kNone;
        linear = linear && entry.rgbBlue == i;
        reversed = reversed && entry.rgbBlue == 255 - i;
    }
    return linear ? Grey::kLinear : (reversed ? Grey::kReversed : Grey::kNone);
}

// Vertical filter: out[k] = sum over i of weight[i] * rows[i][k], in the
// order of i, for `length` samples.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void FilterColumns(
    const Byte* const* rows, const double* weight, unsigned count, std::size_t length, Byte* out)
{
    constexpr std::size_t kChunk = 512;
    double sum[kChunk];
    for (std::size_t start = 0; start < length; start += kChunk) {
        const std::size_t n = std::min(kChunk, length - start);
        for (std::size_t k = 0; k < n; ++k) sum[k] = 0.0;
        unsigned i = 0;
        // Four rows per sweep over the sums, added in the same order.
        for (; i + 4 <= count; i += 4) {
            const Byte* r0 = rows[i] + start;
            const Byte* r1 = rows[i + 1] + start;
            const Byte* r2 = rows[i + 2] + start;
            const Byte* r3 = rows[i + 3] + start;
            const double w0 = weight[i], w1 = weight[i + 1], w2 = weight[i + 2], w3 = weight[i + 3];
            for (std::size_t k = 0; k < n; ++k) {
                double s = sum[k];
                s += w0 * double(r0[k]);
                s += w1 * double(r1[k]);
                s += w2 * double(r2[k]);
                s += w3 * double(r3[k]);
                sum[k] = s;
            }
        }
        for (; i < count; ++i) {
            const Byte* row = rows[i] + start;
            const double w = weight[i];
            for (std::size_t k = 0; k < n; ++k) sum[k] += w * double(row[k]);
        }
        for (std::size_t k = 0; k < n; ++k) out[start + k] = ToByte(sum[k]);
    }
}

struct Plan {
    FIBITMAP* source;
    FIBITMAP* target;
    unsigned channels;
    unsigned srcWidth, srcHeight, dstWidth, dstHeight;
    const AcrossFourRows* across;    // null when the width stays
    const ResizeWeights* down;       // null when the height stays
    const FixedAcross* fixedAcross;  // instead of `across` when its weights are Exact()
};

// Per band: the horizontal filter's scratch, and a row for the results of
// the rows a group of four lacks at the band's end.
struct BandScratch {
    explicit BandScratch(const Plan& plan)
        : four(plan.across ? plan.across->MakeScratch() : AcrossFourRows::Scratch{}),
          unused(std::size_t(plan.dstWidth) * plan.channels)
    {
    }
    AcrossFourRows::Scratch four;
    std::vector<Byte> unused;
};

// Filters `count` rows (1 to 4) horizontally from `source` bytes into `out`.
void Across(const Plan& plan, const Byte* const* source, Byte* const* out, unsigned count,
            BandScratch& scratch)
{
    if (plan.fixedAcross) {
        for (unsigned r = 0; r < count; ++r) plan.fixedAcross->Filter(source[r], out[r]);
        return;
    }
    // A group short of four repeats its last row into the unused one.
    const Byte* rows[4];
    Byte* results[4];
    for (unsigned r = 0; r < 4; ++r) {
        rows[r] = source[std::min(r, count - 1)];
        results[r] = r < count ? out[r] : scratch.unused.data();
    }
    plan.across->Filter(rows, results, scratch.four);
}

void Down(const Plan& plan, unsigned y, const Byte* const* rows, std::size_t length, Byte* out)
{
    if (plan.down->Exact())
        FilterColumnsFixed(rows, plan.down->Fixed(y), plan.down->Count(y), length, out);
    else
        FilterColumns(rows, plan.down->Weights(y), plan.down->Count(y), length, out);
}

// The library narrows first when the width shrinks and stretches downward
// first otherwise, keeping the intermediate image in bytes; both orders are
// kept here, one destination row at a time, without the intermediate image.
void RescaleBand(const Plan& plan, unsigned firstRow, unsigned endRow)
{
    const unsigned pitch = FreeImage_GetPitch(plan.source);
    const Byte* const sourceBits = FreeImage_GetBits(plan.source);
    const auto sourceRow = [&](unsigned y) { return sourceBits + std::size_t(y) * pitch; };
    const auto targetRow = [&](unsigned y) { return FreeImage_GetScanLine(plan.target, int(y)); };
    BandScratch scratch(plan);
    std::vector<const Byte*> rows(plan.down ? plan.down->Window() : 1);
    const Byte* source[4];
    Byte* out[4];

    if (!plan.down) {
        for (unsigned y = firstRow; y < endRow; y += 4) {
            const unsigned count = std::min(4u, endRow - y);
            for (unsigned r = 0; r < count; ++r) {
                source[r] = sourceRow(y + r);
                out[r] = targetRow(y + r);
            }
            Across(plan, source, out, count, scratch);
        }
        return;
    }
    if (!plan.fixedAcross && !plan.across) {
        for (unsigned y = firstRow; y < endRow; ++y) {
            for (unsigned i = 0; i < plan.down->Count(y); ++i)
                rows[i] = sourceRow(plan.down->Left(y) + i);
            Down(plan, y, rows.data(), std::size_t(plan.dstWidth) * plan.channels, targetRow(y));
        }
        return;
    }
    if (plan.dstWidth > plan.srcWidth) {
        // Down first, into four rows of the source's width, then across.
        const std::size_t tallLength = std::size_t(plan.srcWidth) * plan.channels;
        std::vector<Byte> tall(tallLength * 4);
        for (unsigned y = firstRow; y < endRow; y += 4) {
            const unsigned count = std::min(4u, endRow - y);
            for (unsigned r = 0; r < count; ++r) {
                for (unsigned i = 0; i < plan.down->Count(y + r); ++i)
                    rows[i] = sourceRow(plan.down->Left(y + r) + i);
                Down(plan, y + r, rows.data(), tallLength, tall.data() + r * tallLength);
                source[r] = tall.data() + r * tallLength;
                out[r] = targetRow(y + r);
            }
            Across(plan, source, out, count, scratch);
        }
        return;
    }
    // Across first: a ring of narrowed source rows, each narrowed once per
    // band, four at a time (up to three more than the band needs).
    const std::size_t narrowLength = std::size_t(plan.dstWidth) * plan.channels;
    const unsigned capacity = plan.down->Window() + 4;
    std::vector<Byte> ring(narrowLength * capacity);
    unsigned next = 0;  // first source row not yet narrowed
    bool started = false;
    for (unsigned y = firstRow; y < endRow; ++y) {
        const unsigned left = plan.down->Left(y);
        const unsigned end = plan.down->End(y);
        if (!started || next < left) next = left;
        started = true;
        while (next < end) {
            const unsigned count = std::min(4u, plan.srcHeight - next);
            for (unsigned r = 0; r < count; ++r) {
                source[r] = sourceRow(next + r);
                out[r] = ring.data() + ((next + r) % capacity) * narrowLength;
            }
            Across(plan, source, out, count, scratch);
            next += count;
        }
        for (unsigned i = 0; i < plan.down->Count(y); ++i)
            rows[i] = ring.data() + ((left + i) % capacity) * narrowLength;
        Down(plan, y, rows.data(), narrowLength, targetRow(y));
    }
}

}  // namespace

FIBITMAP* RescaleBitmap(FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter)
{
    if (!RescalesItself(source, width, height, filter))
        return FreeImage_Rescale(source, width, height, filter);
    const unsigned bpp = FreeImage_GetBPP(source);
    const Grey grey = bpp == 8 ? GreyPalette(source) : Grey::kNone;
    const unsigned srcWidth = FreeImage_GetWidth(source);
    const unsigned srcHeight = FreeImage_GetHeight(source);
    const unsigned dstWidth = unsigned(width);
    const unsigned dstHeight = unsigned(height);
    const unsigned channels = bpp / 8;

    // Every line is written whole: memory the library would clear first.
    FIBITMAP* target = AllocateUnfilled(FIT_BITMAP, dstWidth, dstHeight, bpp).release();
    if (!target) return nullptr;
    if (grey == Grey::kReversed) {
        RGBQUAD* palette = FreeImage_GetPalette(target);
        for (unsigned i = 0; i < 256; ++i) {
            const Byte level = Byte(255 - i);
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = level;
        }
    }
    const ResizeKernel kernel(filter);
    std::unique_ptr<ResizeWeights> acrossWeights;
    std::unique_ptr<ResizeWeights> down;
    if (srcWidth != dstWidth)
        acrossWeights = std::make_unique<ResizeWeights>(kernel, dstWidth, srcWidth);
    if (srcHeight != dstHeight) down = std::make_unique<ResizeWeights>(kernel, dstHeight, srcHeight);
    std::unique_ptr<FixedAcross> fixedAcross;
    std::unique_ptr<AcrossFourRows> across;
    if (acrossWeights && acrossWeights->Exact())
        fixedAcross = std::make_unique<FixedAcross>(*acrossWeights, channels, dstWidth,
                                                    std::size_t(srcWidth) * channels);
    else if (acrossWeights)
        across = std::make_unique<AcrossFourRows>(*acrossWeights, channels, srcWidth, dstWidth);
    const Plan plan{source,   target,    channels,     srcWidth,   srcHeight,
                    dstWidth, dstHeight, across.get(), down.get(), fixedAcross.get()};
    try {
        const std::size_t bandRows = platform::RowsPerBand(std::size_t(srcWidth + dstWidth) * channels);
        platform::ParallelRows(dstHeight, bandRows, [&](std::size_t first, std::size_t end) {
            RescaleBand(plan, unsigned(first), unsigned(end));
        });
    } catch (const std::bad_alloc&) {
        // No memory for the rows' scratch space: no result, as from the library.
        UnloadBitmap(target);
        return nullptr;
    }
    FreeImage_CloneMetadata(target, source);
    return target;
}

bool RescalesItself(FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter)
{
    if (!FreeImage_HasPixels(source) || width <= 0 || height <= 0 || !ResizeKernel::Supports(filter) ||
        FreeImage_GetImageType(source) != FIT_BITMAP)
        return false;
    // Same size: the library hands back a copy.
    if (FreeImage_GetWidth(source) == unsigned(width) && FreeImage_GetHeight(source) == unsigned(height))
        return false;
    const unsigned bpp = FreeImage_GetBPP(source);
    if (bpp == 8) return !FreeImage_IsTransparent(source) && GreyPalette(source) != Grey::kNone;
    return bpp == 24 || bpp == 32;
}

}  // namespace pixels
