#include "pixels/rescale_bitmap.h"

#include "pixels/adopted_pixels.h"
#include "pixels/rescale_fixed.h"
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
typedef double Double4 __attribute__((vector_size(32)));
typedef int Int4 __attribute__((vector_size(16)));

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

// One row of samples to doubles, followed by `spare` zeros: loads past the
// last pixel meet zeros, which the filters weigh by zero.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void WidenRow(const Byte* source,
                                                                                  std::size_t count,
                                                                                  std::size_t spare,
                                                                                  double* out)
{
    for (std::size_t i = 0; i < count; ++i) out[i] = double(source[i]);
    for (std::size_t i = 0; i < spare; ++i) out[count + i] = 0.0;
}

inline void Load4(Double4& value, const double* at)
{
    std::memcpy(&value, at, sizeof value);
}

// ToByte on the channels of one pixel's sums at once: the conversion
// truncates toward zero as (int) does, out-of-range values included (both
// give the lowest int, which clamps to 0).
template <unsigned Channels>
[[gnu::always_inline]] inline void StoreBytes(const Double4& sum, Byte* out)
{
    Int4 rounded = __builtin_convertvector(sum + 0.5, Int4);
    rounded = rounded < 0 ? Int4{} : rounded;
    rounded = rounded > 0xFF ? Int4{0xFF, 0xFF, 0xFF, 0xFF} : rounded;
    for (unsigned c = 0; c < Channels; ++c) out[c] = Byte(rounded[c]);
}

// Horizontal filter of one row of pixels of `Channels` samples (3 or 4), two
// destination pixels at a time so that their sums proceed side by side. The
// shorter of the two runs on over zero weights, which leave a sum as it is
// (up to the sign of a zero, which rounding to bytes does not see). Inlined
// into FilterRowColour's clones, so each gets that clone's instructions.
template <unsigned Channels>
[[gnu::always_inline]] inline void FilterRowPixels(const double* source, const ResizeWeights& weights,
                                                   unsigned dstWidth, Byte* out)
{
    unsigned x = 0;
    for (; x + 1 < dstWidth; x += 2) {
        const double* pixelA = source + std::size_t(weights.Left(x)) * Channels;
        const double* pixelB = source + std::size_t(weights.Left(x + 1)) * Channels;
        const double* wA = weights.Weights(x);
        const double* wB = weights.Weights(x + 1);
        const unsigned count = std::max(weights.Count(x), weights.Count(x + 1));
        Double4 sumA = {0.0, 0.0, 0.0, 0.0};
        Double4 sumB = {0.0, 0.0, 0.0, 0.0};
        for (unsigned i = 0; i < count; ++i) {
            Double4 a, b;
            Load4(a, pixelA);
            Load4(b, pixelB);
            sumA += Double4{wA[i], wA[i], wA[i], wA[i]} * a;
            sumB += Double4{wB[i], wB[i], wB[i], wB[i]} * b;
            pixelA += Channels;
            pixelB += Channels;
        }
        StoreBytes<Channels>(sumA, out);
        StoreBytes<Channels>(sumB, out + Channels);
        out += 2 * Channels;
    }
    if (x < dstWidth) {
        const double* pixel = source + std::size_t(weights.Left(x)) * Channels;
        const double* w = weights.Weights(x);
        Double4 sum = {0.0, 0.0, 0.0, 0.0};
        for (unsigned i = 0; i < weights.Count(x); ++i, pixel += Channels) {
            Double4 a;
            Load4(a, pixel);
            sum += Double4{w[i], w[i], w[i], w[i]} * a;
        }
        StoreBytes<Channels>(sum, out);
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void FilterRowColour(
    const double* source, unsigned channels, const ResizeWeights& weights, unsigned dstWidth, Byte* out)
{
    if (channels == 3)
        FilterRowPixels<3>(source, weights, dstWidth, out);
    else
        FilterRowPixels<4>(source, weights, dstWidth, out);
}

void FilterRowGrey(const double* source, const ResizeWeights& weights, unsigned dstWidth, Byte* out)
{
    for (unsigned x = 0; x < dstWidth; ++x) {
        const double* pixel = source + weights.Left(x);
        const double* w = weights.Weights(x);
        const unsigned count = weights.Count(x);
        double sum = 0;
        for (unsigned i = 0; i < count; ++i) sum += w[i] * pixel[i];
        out[x] = ToByte(sum);
    }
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
    const ResizeWeights* across;     // null when the width stays
    const ResizeWeights* down;       // null when the height stays
    const FixedAcross* fixedAcross;  // when across is Exact()
};

// Filters one row horizontally from `source` bytes into `out`, through a
// scratch row of doubles.
void Across(const Plan& plan, const Byte* source, std::vector<double>& wide, Byte* out)
{
    if (plan.fixedAcross) {
        plan.fixedAcross->Filter(source, out);
        return;
    }
    const std::size_t samples = std::size_t(plan.srcWidth) * plan.channels;
    WidenRow(source, samples, wide.size() - samples, wide.data());
    if (plan.channels == 1)
        FilterRowGrey(wide.data(), *plan.across, plan.dstWidth, out);
    else
        FilterRowColour(wide.data(), plan.channels, *plan.across, plan.dstWidth, out);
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
    // Room for the zero-weighted loads past the last pixel.
    const std::size_t spare = (plan.across ? plan.across->Window() + 1 : 1) * plan.channels;
    std::vector<double> wide(std::size_t(plan.srcWidth) * plan.channels + spare);
    std::vector<const Byte*> rows(plan.down ? plan.down->Window() : 1);

    if (!plan.down) {
        for (unsigned y = firstRow; y < endRow; ++y)
            Across(plan, sourceRow(y), wide, FreeImage_GetScanLine(plan.target, int(y)));
        return;
    }
    if (!plan.across) {
        for (unsigned y = firstRow; y < endRow; ++y) {
            for (unsigned i = 0; i < plan.down->Count(y); ++i)
                rows[i] = sourceRow(plan.down->Left(y) + i);
            Down(plan, y, rows.data(), std::size_t(plan.dstWidth) * plan.channels,
                 FreeImage_GetScanLine(plan.target, int(y)));
        }
        return;
    }
    if (plan.dstWidth > plan.srcWidth) {
        // Down first, into one row of the source's width, then across.
        std::vector<Byte> tall(std::size_t(plan.srcWidth) * plan.channels);
        for (unsigned y = firstRow; y < endRow; ++y) {
            for (unsigned i = 0; i < plan.down->Count(y); ++i)
                rows[i] = sourceRow(plan.down->Left(y) + i);
            Down(plan, y, rows.data(), tall.size(), tall.data());
            Across(plan, tall.data(), wide, FreeImage_GetScanLine(plan.target, y));
        }
        return;
    }
    // Across first: a ring of narrowed source rows, each narrowed once per band.
    const std::size_t narrowLength = std::size_t(plan.dstWidth) * plan.channels;
    const unsigned capacity = plan.down->Window() + 2;
    std::vector<Byte> ring(narrowLength * capacity);
    unsigned next = 0;  // first source row not yet narrowed
    bool started = false;
    for (unsigned y = firstRow; y < endRow; ++y) {
        const unsigned left = plan.down->Left(y);
        const unsigned end = plan.down->End(y);
        if (!started || next < left) next = left;
        started = true;
        for (; next < end; ++next)
            Across(plan, sourceRow(next), wide, ring.data() + (next % capacity) * narrowLength);
        for (unsigned i = 0; i < plan.down->Count(y); ++i)
            rows[i] = ring.data() + ((left + i) % capacity) * narrowLength;
        Down(plan, y, rows.data(), narrowLength, FreeImage_GetScanLine(plan.target, y));
    }
}

}  // namespace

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
    std::unique_ptr<ResizeWeights> across;
    std::unique_ptr<ResizeWeights> down;
    if (srcWidth != dstWidth) across = std::make_unique<ResizeWeights>(kernel, dstWidth, srcWidth);
    if (srcHeight != dstHeight) down = std::make_unique<ResizeWeights>(kernel, dstHeight, srcHeight);
    std::unique_ptr<FixedAcross> fixedAcross;
    if (across && across->Exact())
        fixedAcross =
            std::make_unique<FixedAcross>(*across, bpp / 8, dstWidth, std::size_t(srcWidth) * (bpp / 8));
    const Plan plan{source,   target,    bpp / 8,      srcWidth,   srcHeight,
                    dstWidth, dstHeight, across.get(), down.get(), fixedAcross.get()};
    try {
        const std::size_t bandRows =
            platform::RowsPerBand(std::size_t(srcWidth + dstWidth) * plan.channels);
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

}  // namespace pixels
