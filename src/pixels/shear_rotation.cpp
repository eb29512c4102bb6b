#include "pixels/shear_rotation.h"

#include "pixels/bitmap_ptr.h"
#include "pixels/fast/vector_level.h"
#include "pixels/unfilled_bitmap.h"
#include "platform/large_buffer.h"
#include "platform/parallel_rows.h"

#include "pixels/fast/vector_intrinsics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pixels {
namespace {

using Byte = std::uint8_t;

// The share of each level that moves on to the next pixel of a shear with
// one weight for the whole line, rounded as the library rounds it: a table
// of the 256 levels, made once per line.
void SpillTable(double weight, Byte* table)
{
    for (int level = 0; level < 256; ++level) table[level] = Byte(int(double(level) * weight + 0.5));
}

// Sixty-four levels looked up at once: the table's halves in four
// registers, each half looked up by the low seven bits of a level, the
// eighth choosing between them.
#define DIPBENCH_VBMI "avx512f,avx512bw,avx512vbmi"
__attribute__((target(DIPBENCH_VBMI), always_inline)) inline __m512i LookUp64(const __m512i* table,
                                                                              __m512i levels)
{
    const __m512i low = _mm512_permutex2var_epi8(table[0], levels, table[1]);
    const __m512i high = _mm512_permutex2var_epi8(table[2], levels, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(levels), low, high);
}

// out[k] = table[samples[k]].
__attribute__((target(DIPBENCH_VBMI))) void LookUpVbmi(const Byte* samples, std::size_t count,
                                                       const Byte* table, Byte* out)
{
    __m512i halves[4];
    for (unsigned i = 0; i < 4; ++i) halves[i] = _mm512_loadu_si512(table + 64 * i);
    std::size_t k = 0;
    for (; k + 64 <= count; k += 64)
        _mm512_storeu_si512(out + k, LookUp64(halves, _mm512_loadu_si512(samples + k)));
    if (k < count) {
        const __mmask64 rest = _cvtu64_mask64((~std::uint64_t(0)) >> (64 - (count - k)));
        _mm512_mask_storeu_epi8(out + k, rest,
                                LookUp64(halves, _mm512_maskz_loadu_epi8(rest, samples + k)));
    }
}
#undef DIPBENCH_VBMI

void LookUpPortable(const Byte* samples, std::size_t count, const Byte* table, Byte* out)
{
    for (std::size_t k = 0; k < count; ++k) out[k] = table[samples[k]];
}

using LookUp = void (*)(const Byte*, std::size_t, const Byte*, Byte*);

LookUp UsableLookUp()
{
    return fast::HasAvx512Vbmi() ? LookUpVbmi : LookUpPortable;
}

// The share of each sample that moves on to the next pixel, with a weight
// of its own for every sample, rounded as the library rounds it.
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
void SkewLine(const Byte* source, unsigned count, Offset offset, Byte* out, unsigned width, Byte* spill,
              LookUp lookUp)
{
    const long shift = offset.whole;
    const long first = std::clamp<long>(shift, 0, long(width));
    const long end = std::clamp<long>(shift + long(count) + 1, 0, long(width));
    Byte table[256];
    SpillTable(offset.fraction, table);
    lookUp(source, std::size_t(count) * Channels, table, spill);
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
    // Columns [from, to) of the first shear's image that move down alike.
    struct Run {
        unsigned from, to;
        int whole;
    };
    std::vector<Run> runs;
    LookUp lookUp;
};

// Sizes and offsets in the library's own arithmetic, step by step: the
// second and third shears accumulate their offsets pixel by pixel.
Geometry Plan(unsigned srcWidth, unsigned srcHeight, double degrees)
{
    const double pi = double(3.1415926535897932384626433832795);
    const double radians = degrees * pi / double(180);
    const double sine = std::sin(radians);
    const double halfTangent = std::tan(radians / 2);
    Geometry g{srcWidth, srcHeight, 0, 0, 0, {}, {}, {}, {}, UsableLookUp()};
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
    for (unsigned u = 0; u < g.width1; ++u) {
        if (g.runs.empty() || g.runs.back().whole != g.secondShear[u].whole)
            g.runs.push_back({u, u, g.secondShear[u].whole});
        g.runs.back().to = u + 1;
    }
    g.width3 =
        unsigned(double(srcHeight) * std::fabs(sine) + double(srcWidth) * std::cos(radians) + 0.5) + 1;
    offset = sine >= 0 ? (srcWidth - 1.0) * sine * -halfTangent
                       : halfTangent * ((srcWidth - 1.0) * -sine + (1.0 - g.height2));
    g.thirdShear.resize(g.height2);
    for (unsigned u = 0; u < g.height2; ++u, offset += halfTangent) g.thirdShear[u] = Split(offset);
    return g;
}

// Copies `bytes` bytes sixteen at a time, reading and writing up to fifteen
// more, for which the buffers have room (and which the next run of a row
// overwrites): runs are a few pixels long, shorter than a call to memcpy.
constexpr std::size_t kPiece = 16;
// How far ahead the gathering asks for the rows it will need.
constexpr long kAheadRows = 4;

inline void CopyPieces(const Byte* from, std::size_t bytes, Byte* to)
{
    for (std::size_t done = 0; done < bytes; done += kPiece) std::memcpy(to + done, from + done, kPiece);
}

inline void ZeroPieces(std::size_t bytes, Byte* to)
{
    constexpr Byte kZeros[kPiece] = {};
    for (std::size_t done = 0; done < bytes; done += kPiece) std::memcpy(to + done, kZeros, kPiece);
}

// The pixels of the first shear's image that row y of the vertical shear
// starts from: column u moved down by its offset, black above and below,
// a run of columns that move alike at a time.
template <unsigned Channels>
void GatherRow(const Geometry& g, const Byte* sheared, std::size_t stride, long y, Byte* out)
{
    const long height = long(g.srcHeight);
    for (const Geometry::Run& run : g.runs) {
        const long i = y - run.whole;
        const std::size_t bytes = std::size_t(run.to - run.from) * Channels;
        Byte* to = out + std::size_t(run.from) * Channels;
        if (i < 0 || i >= height)
            ZeroPieces(bytes, to);
        else {
            const std::size_t column = std::size_t(run.from) * Channels;
            // The run's pixels a few rows further down, which later rows
            // take: a run a row is too little for the processor to see the
            // pattern, and each would wait for its line from memory.
            __builtin_prefetch(sheared + std::size_t(std::min(i + kAheadRows, height - 1)) * stride +
                               column);
            CopyPieces(sheared + std::size_t(i) * stride + column, bytes, to);
        }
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
    std::vector<Byte> gathered(stride + kPiece), spill(stride), above(stride), row(stride),
        lineSpill(stride);
    GatherRow<Channels>(g, sheared, stride, long(first) - 1, gathered.data());
    SpillEach(gathered.data(), stride, columnWeights, above.data());
    for (std::size_t y = first; y < end; ++y) {
        GatherRow<Channels>(g, sheared, stride, long(y), gathered.data());
        SpillEach(gathered.data(), stride, columnWeights, spill.data());
        Keep(gathered.data(), spill.data(), above.data(), stride, row.data());
        std::swap(spill, above);
        SkewLine<Channels>(row.data(), g.width1, g.thirdShear[y], FreeImage_GetScanLine(target, int(y)),
                           g.width3, lineSpill.data(), g.lookUp);
    }
}

template <unsigned Channels>
FIBITMAP* Rotate(FIBITMAP* source, double degrees)
{
    const Geometry g = Plan(FreeImage_GetWidth(source), FreeImage_GetHeight(source), degrees);
    const std::size_t stride = std::size_t(g.width1) * Channels;
    // With room for the last row's runs read sixteen bytes at a time.
    const platform::LargeBuffer sheared(stride * g.srcHeight + kPiece);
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
                                   sheared.data() + y * stride, g.width1, spill.data(), g.lookUp);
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
