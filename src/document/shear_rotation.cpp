#include "document/shear_rotation.h"

#include "platform/parallel_rows.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace document {
namespace {

using Byte = std::uint8_t;

// The share of a sample that moves on to the next pixel of a shear,
// rounded as the library rounds it.
inline Byte Spill(Byte sample, double weight) { return Byte(double(int(sample)) * weight + 0.5); }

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
    for (unsigned k = 0; k < count * Channels; ++k) spill[k] = Spill(source[k], offset.fraction);
    for (unsigned p = 0; p < width; ++p) {
        const long i = long(p) - offset.whole;
        Byte* pixel = out + std::size_t(p) * Channels;
        if (i < 0 || i > long(count)) {
            std::memset(pixel, 0, Channels);
        } else if (i == long(count)) {
            std::memcpy(pixel, spill + std::size_t(count - 1) * Channels, Channels);
        } else {
            const std::size_t at = std::size_t(i) * Channels;
            for (unsigned c = 0; c < Channels; ++c) {
                const Byte before = i > 0 ? spill[at - Channels + c] : Byte(0);
                pixel[c] = Byte(source[at + c] - spill[at + c] + before);
            }
        }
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
    g.height2 = unsigned(double(srcWidth) * std::fabs(sine) + double(srcHeight) * std::cos(radians) + 0.5) + 1;
    double offset = sine > 0 ? (srcWidth - 1.0) * sine : -sine * (double(srcWidth) - g.width1);
    g.secondShear.resize(g.width1);
    for (unsigned u = 0; u < g.width1; ++u, offset -= sine) g.secondShear[u] = Split(offset);
    g.width3 = unsigned(double(srcHeight) * std::fabs(sine) + double(srcWidth) * std::cos(radians) + 0.5) + 1;
    offset = sine >= 0 ? (srcWidth - 1.0) * sine * -halfTangent
                       : halfTangent * ((srcWidth - 1.0) * -sine + (1.0 - g.height2));
    g.thirdShear.resize(g.height2);
    for (unsigned u = 0; u < g.height2; ++u, offset += halfTangent) g.thirdShear[u] = Split(offset);
    return g;
}

// One row of the vertical shear: column u of the first shear's image moves
// down by its offset, each pixel giving part of itself to the pixel below.
template <unsigned Channels>
void VerticalRow(const Geometry& g, const Byte* sheared, std::size_t stride, unsigned y, Byte* out)
{
    const long height = long(g.srcHeight);
    for (unsigned u = 0; u < g.width1; ++u) {
        const Offset offset = g.secondShear[u];
        const long i = long(y) - offset.whole;
        Byte* pixel = out + std::size_t(u) * Channels;
        if (i < 0 || i > height) {
            std::memset(pixel, 0, Channels);
            continue;
        }
        const Byte* column = sheared + std::size_t(u) * Channels;
        for (unsigned c = 0; c < Channels; ++c) {
            const Byte above = i > 0 ? Spill(column[std::size_t(i - 1) * stride + c], offset.fraction) : Byte(0);
            if (i == height) {
                pixel[c] = above;
            } else {
                const Byte sample = column[std::size_t(i) * stride + c];
                pixel[c] = Byte(sample - Spill(sample, offset.fraction) + above);
            }
        }
    }
}

template <unsigned Channels>
FIBITMAP* Rotate(FIBITMAP* source, double degrees)
{
    const Geometry g = Plan(FreeImage_GetWidth(source), FreeImage_GetHeight(source), degrees);
    const std::size_t stride = std::size_t(g.width1) * Channels;
    std::unique_ptr<Byte[]> sheared(new (std::nothrow) Byte[stride * g.srcHeight]);
    if (!sheared) return nullptr;
    FIBITMAP* target = FreeImage_AllocateT(FIT_BITMAP, int(g.width3), int(g.height2), int(Channels * 8));
    if (!target) return nullptr;

    platform::ParallelRows(g.srcHeight, platform::RowsPerBand(stride), [&](std::size_t first, std::size_t end) {
        std::vector<Byte> spill(std::size_t(g.srcWidth) * Channels);
        for (std::size_t y = first; y < end; ++y)
            SkewLine<Channels>(FreeImage_GetScanLine(source, int(y)), g.srcWidth, g.firstShear[y],
                               sheared.get() + y * stride, g.width1, spill.data());
    });
    platform::ParallelRows(g.height2, platform::RowsPerBand(stride), [&](std::size_t first, std::size_t end) {
        std::vector<Byte> row(stride);
        std::vector<Byte> spill(stride);
        for (std::size_t y = first; y < end; ++y) {
            VerticalRow<Channels>(g, sheared.get(), stride, unsigned(y), row.data());
            SkewLine<Channels>(row.data(), g.width1, g.thirdShear[y], FreeImage_GetScanLine(target, int(y)),
                               g.width3, spill.data());
        }
    });
    return target;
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

}  // namespace document
