#include "pixels/shear_rotation.h"

#include "pixels/bitmap_ptr.h"
#include "pixels/unfilled_bitmap.h"
#include "platform/large_buffer.h"
#include "platform/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pixels {
namespace {

using Byte = std::uint8_t;

// The share of each sample that moves on to the next pixel of a shear,
// rounded as the library rounds it.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void Spill(const Byte* samples,
                                                                               std::size_t count,
                                                                               double weight,
                                                                               Byte* spill)
{
    for (std::size_t k = 0; k < count; ++k) spill[k] = Byte(int(double(int(samples[k])) * weight + 0.5));
}

// The same with a weight of its own for every sample.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void SpillEach(const Byte* samples,
                                                                                   std::size_t count,
                                                                                   const double* weight,
                                                                                   Byte* spill)
{
    for (std::size_t k = 0; k < count; ++k)
        spill[k] = Byte(int(double(int(samples[k])) * weight[k] + 0.5));
}

// A sample keeps what it does not pass on and gains what its neighbour
// passes on, in byte arithmetic as the library's.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void Keep(
    const Byte* samples, const Byte* spill, const Byte* received, std::size_t count, Byte* out)
{
    for (std::size_t k = 0; k < count; ++k) out[k] = Byte(samples[k] - spill[k] + received[k]);
}

struct Offset {
    int whole;
    double fraction;
};

inline Offset Split(double offset)
{
    const int whole = int(std::floor(offset));
    return {whole, offset - double(whole)};
}

// One sheared line: source pixels [0, count) land at [shift, shift + count),
// each giving part of itself to its right neighbour; the last part lands at
// shift + count; everything else is black.
template <unsigned Channels>
void SkewLine(const Byte* source, unsigned count, Offset offset, Byte* out, unsigned width, Byte* spill)
{
    const long shift = offset.whole;
    const long first = std::clamp<long>(shift, 0, long(width));
    const long end = std::clamp<long>(shift + long(count) + 1, 0, long(width));
    Spill(source, std::size_t(count) * Channels, offset.fraction, spill);
    std::memset(out, 0, std::size_t(first) * Channels);
    std::memset(out + std::size_t(end) * Channels, 0, std::size_t(width - end) * Channels);
    if (first >= end) return;
    // Source pixels [from, to) have a left neighbour and are not the spill-over.
    const long from = std::max<long>(first - shift, 1);
    const long to = std::min<long>(end - shift, long(count));
    if (first - shift == 0) {
        for (unsigned c = 0; c < Channels; ++c)
            out[std::size_t(shift) * Channels + c] = Byte(source[c] - spill[c]);
    }
    if (from < to) {
        const std::size_t at = std::size_t(from) * Channels;
        Keep(source + at, spill + at, spill + at - Channels, std::size_t(to - from) * Channels,
             out + std::size_t(from + shift) * Channels);
    }
    if (end - shift == long(count) + 1) {
        std::memcpy(out + std::size_t(shift + count) * Channels,
                    spill + std::size_t(count - 1) * Channels, Channels);
    }
}

struct Geometry {
    unsigned srcWidth, srcHeight;
    unsigned width1, height2, width3;
    std::vector<Offset> firstShear;   // per source row
    std::vector<Offset> secondShear;  // per column of the first shear's image
    std::vector<Offset> thirdShear;   // per output row
};

// Sizes and offsets in the library's own arithmetic, step by step: the
// second and third shears accumulate their offsets pixel by pixel.
Geometry Plan(unsigned srcWidth, unsigned srcHeight, double degrees)
{
    const double pi = double(3.1415926535897932384626433832795);
    const double radians = degrees * pi / double(180);
    const double sine = std::sin(radians);
    const double halfTangent = std::tan(radians / 2);
    Geometry g{srcWidth, srcHeight, 0, 0, 0, {}, {}, {}};
    g.width1 = srcWidth + unsigned(double(srcHeight) * std::fabs(halfTangent) + 0.5);
    g.firstShear.resize(srcHeight);
    for (unsigned u = 0; u < srcHeight; ++u) {
        const double shear =
            halfTangent >= 0 ? (u + 0.5) * halfTangent : (double(u) - srcHeight + 0.5) * halfTangent;
        g.firstShear[u] = Split(shear);
    }
    g.height2 =
        unsigned(double(srcWidth) * std::fabs(sine) + double(srcHeight) * std::cos(radians) + 0.5) + 1;
    double offset = sine > 0 ? (srcWidth - 1.0) * sine : -sine * (double(srcWidth) - g.width1);
    g.secondShear.resize(g.width1);
    for (unsigned u = 0; u < g.width1; ++u, offset -= sine) g.secondShear[u] = Split(offset);
    g.width3 =
        unsigned(double(srcHeight) * std::fabs(sine) + double(srcWidth) * std::cos(radians) + 0.5) + 1;
    offset = sine >= 0 ? (srcWidth - 1.0) * sine * -halfTangent
                       : halfTangent * ((srcWidth - 1.0) * -sine + (1.0 - g.height2));
    g.thirdShear.resize(g.height2);
    for (unsigned u = 0; u < g.height2; ++u, offset += halfTangent) g.thirdShear[u] = Split(offset);
    return g;
}

// The pixels of the first shear's image that row y of the vertical shear
// starts from: column u moved down by its offset, black above and below.
template <unsigned Channels>
void GatherRow(const Geometry& g, const Byte* sheared, std::size_t stride, long y, Byte* out)
{
    const long height = long(g.srcHeight);
    for (unsigned u = 0; u < g.width1; ++u) {
        const long i = y - g.secondShear[u].whole;
        Byte* pixel = out + std::size_t(u) * Channels;
        if (i < 0 || i >= height)
            std::memset(pixel, 0, Channels);
        else
            std::memcpy(pixel, sheared + std::size_t(i) * stride + std::size_t(u) * Channels, Channels);
    }
}

// Rows [first, end) of the vertical and the last horizontal shear. Each
// pixel of the vertical shear keeps what it does not pass down and gains
// what the pixel above it passed down, which is what that pixel spilled one
// output row earlier.
template <unsigned Channels>
void ShearRows(const Geometry& g, const Byte* sheared, const double* columnWeights, FIBITMAP* target,
               std::size_t first, std::size_t end)
{
    const std::size_t stride = std::size_t(g.width1) * Channels;
    std::vector<Byte> gathered(stride), spill(stride), above(stride), row(stride), lineSpill(stride);
    GatherRow<Channels>(g, sheared, stride, long(first) - 1, gathered.data());
    SpillEach(gathered.data(), stride, columnWeights, above.data());
    for (std::size_t y = first; y < end; ++y) {
        GatherRow<Channels>(g, sheared, stride, long(y), gathered.data());
        SpillEach(gathered.data(), stride, columnWeights, spill.data());
        Keep(gathered.data(), spill.data(), above.data(), stride, row.data());
        std::swap(spill, above);
        SkewLine<Channels>(row.data(), g.width1, g.thirdShear[y], FreeImage_GetScanLine(target, int(y)),
                           g.width3, lineSpill.data());
    }
}

template <unsigned Channels>
FIBITMAP* Rotate(FIBITMAP* source, double degrees)
{
    const Geometry g = Plan(FreeImage_GetWidth(source), FreeImage_GetHeight(source), degrees);
    const std::size_t stride = std::size_t(g.width1) * Channels;
    const platform::LargeBuffer sheared(stride * g.srcHeight);
    if (!sheared.data()) return nullptr;
    // Every line is written whole, background included: memory the library
    // would clear first.
    BitmapPtr target = AllocateUnfilled(FIT_BITMAP, g.width3, g.height2, Channels * 8);
    if (!target) return nullptr;
    std::vector<double> columnWeights(stride);
    for (std::size_t k = 0; k < stride; ++k) columnWeights[k] = g.secondShear[k / Channels].fraction;

    platform::ParallelRows(
        g.srcHeight, platform::RowsPerBand(stride), [&](std::size_t first, std::size_t end) {
            std::vector<Byte> spill(std::size_t(g.srcWidth) * Channels);
            for (std::size_t y = first; y < end; ++y)
                SkewLine<Channels>(FreeImage_GetScanLine(source, int(y)), g.srcWidth, g.firstShear[y],
                                   sheared.data() + y * stride, g.width1, spill.data());
        });
    platform::ParallelRows(
        g.height2, platform::RowsPerBand(stride), [&](std::size_t first, std::size_t end) {
            ShearRows<Channels>(g, sheared.data(), columnWeights.data(), target.get(), first, end);
        });
    return target.release();
}

}  // namespace

FIBITMAP* ShearRotate(FIBITMAP* source, double degrees)
{
    switch (FreeImage_GetBPP(source)) {
    case 8: return Rotate<1>(source, degrees);
    case 24: return Rotate<3>(source, degrees);
    default: return Rotate<4>(source, degrees);
    }
}

}  // namespace pixels
