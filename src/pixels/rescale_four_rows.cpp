#include "pixels/rescale_four_rows.h"

#include "pixels/fast/vector_level.h"

#include <algorithm>
#include <cstring>

// Built with -ffp-contract=off, as rescale_bitmap.cpp: every product and
// every sum rounds on its own, as in the library.
namespace pixels {
namespace {

using Byte = std::uint8_t;
// Lane r of a sample is row r's.
typedef double Lanes4 __attribute__((vector_size(32)));
typedef int Int4 __attribute__((vector_size(16)));
typedef Byte Bytes4 __attribute__((vector_size(4)));
typedef Byte Bytes16 __attribute__((vector_size(16)));
typedef Byte Bytes32 __attribute__((vector_size(32)));
typedef std::uint16_t Words8 __attribute__((vector_size(16)));

// The scratch of widened samples fits the first-level cache with room to
// spare for the weights and the four source rows.
constexpr std::size_t kWideBytes = 24 * 1024;

struct Job {
    const Byte* const* source;
    Byte* const* out;
    const ResizeWeights* weights;
    unsigned srcWidth;
    unsigned taps;
    const unsigned* stops;
    std::size_t stretches;
    Lanes4* wide;
    Int4* mixed;
};

// Samples [offset, offset + count) of the four rows side by side, then
// `zeros` zero samples for the weights that reach past the rows' end.
[[gnu::always_inline]] inline void Widen(const Byte* const* rows, std::size_t offset, std::size_t count,
                                         std::size_t zeros, Lanes4* out)
{
    const Byte* a = rows[0] + offset;
    const Byte* b = rows[1] + offset;
    const Byte* c = rows[2] + offset;
    const Byte* d = rows[3] + offset;
    std::size_t k = 0;
    // Sixteen samples of each row interleaved byte by byte, then widened.
    for (; k + 16 <= count; k += 16) {
        Bytes16 ra, rb, rc, rd;
        std::memcpy(&ra, a + k, 16);
        std::memcpy(&rb, b + k, 16);
        std::memcpy(&rc, c + k, 16);
        std::memcpy(&rd, d + k, 16);
        const Bytes16 low = {0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23};
        const Bytes16 high = low + 8;
        const Words8 ab[2] = {Words8(__builtin_shuffle(ra, rb, low)),
                              Words8(__builtin_shuffle(ra, rb, high))};
        const Words8 cd[2] = {Words8(__builtin_shuffle(rc, rd, low)),
                              Words8(__builtin_shuffle(rc, rd, high))};
        Bytes16 mixed[4];
        for (unsigned h = 0; h < 2; ++h) {
            mixed[2 * h] = Bytes16(__builtin_shuffle(ab[h], cd[h], Words8{0, 8, 1, 9, 2, 10, 3, 11}));
            mixed[2 * h + 1] =
                Bytes16(__builtin_shuffle(ab[h], cd[h], Words8{4, 12, 5, 13, 6, 14, 7, 15}));
        }
        // Each four bytes to four whole numbers (a shuffle with zeros), then to doubles.
#pragma GCC unroll 16
        for (unsigned j = 0; j < 16; ++j) {
            const Byte at = Byte(4 * (j % 4));
            const Bytes16 spread = {at,           16, 16, 16, Byte(at + 1), 16, 16, 16,
                                    Byte(at + 2), 16, 16, 16, Byte(at + 3), 16, 16, 16};
            const Int4 samples = Int4(__builtin_shuffle(mixed[j / 4], Bytes16{}, spread));
            out[k + j] = __builtin_convertvector(samples, Lanes4);
        }
    }
    for (; k < count; ++k) {
        const Int4 samples = {a[k], b[k], c[k], d[k]};
        out[k] = __builtin_convertvector(samples, Lanes4);
    }
    for (std::size_t z = 0; z < zeros; ++z) out[count + z] = Lanes4{};
}

// The library's CLAMP<int>((int)(sum + 0.5), 0, 0xFF), lane by lane: the
// conversion truncates as (int) does, out-of-range sums included.
[[gnu::always_inline]] inline Int4 ToLevels(const Lanes4& sum)
{
    Int4 rounded = __builtin_convertvector(sum + 0.5, Int4);
    rounded = rounded < 0 ? Int4{} : rounded;
    return rounded > 0xFF ? Int4{0xFF, 0xFF, 0xFF, 0xFF} : rounded;
}

// Destination pixels [x, end), `Pixels` at a time so that their sums
// proceed side by side; returns the first pixel not done (fewer than
// `Pixels` left). `wide` holds the source from pixel `base` on, `mixed`
// the stretch's levels from pixel `first` on.
template <unsigned Channels, unsigned Pixels>
[[gnu::always_inline]] inline unsigned FilterPixels(const Job& job, const Lanes4* wide, unsigned base,
                                                    unsigned first, unsigned x, unsigned end,
                                                    Int4* mixed)
{
    const ResizeWeights& weights = *job.weights;
    for (; x + Pixels <= end; x += Pixels) {
        const Lanes4* at[Pixels];
        const double* w[Pixels];
        Lanes4 sum[Pixels][Channels];
#pragma GCC unroll 8
        for (unsigned p = 0; p < Pixels; ++p) {
            at[p] = wide + std::size_t(weights.Left(x + p) - base) * Channels;
            w[p] = weights.Weights(x + p);
#pragma GCC unroll 4
            for (unsigned c = 0; c < Channels; ++c) sum[p][c] = Lanes4{};
        }
        for (unsigned t = 0; t < job.taps; ++t) {
#pragma GCC unroll 8
            for (unsigned p = 0; p < Pixels; ++p) {
                const double tap = *w[p]++;
                const Lanes4 weight = {tap, tap, tap, tap};
#pragma GCC unroll 4
                for (unsigned c = 0; c < Channels; ++c) sum[p][c] += weight * at[p][c];
                at[p] += Channels;
            }
        }
#pragma GCC unroll 8
        for (unsigned p = 0; p < Pixels; ++p)
#pragma GCC unroll 4
            for (unsigned c = 0; c < Channels; ++c)
                mixed[std::size_t(x + p - first) * Channels + c] = ToLevels(sum[p][c]);
    }
    return x;
}

// The levels of samples [first, end) of the four rows, side by side in
// `mixed`, into their rows.
[[gnu::always_inline]] inline void Split(const Int4* mixed, std::size_t first, std::size_t end,
                                         Byte* const* out)
{
    // Copies of the row pointers, which the stores cannot change.
    Byte* const rowOut[4] = {out[0], out[1], out[2], out[3]};
    std::size_t k = first;
    for (; k + 4 <= end; k += 4) {
        Bytes32 low, high;
        std::memcpy(&low, mixed + (k - first), sizeof low);
        std::memcpy(&high, mixed + (k - first) + 2, sizeof high);
        // Byte r * 4 + s: the level of row r, sample k + s.
        const Bytes32 rows = __builtin_shuffle(
            low, high, Bytes32{0, 16, 32, 48, 4, 20, 36, 52, 8, 24, 40, 56, 12, 28, 44, 60,
                               0, 0,  0,  0,  0, 0,  0,  0,  0, 0,  0,  0,  0,  0,  0,  0});
        for (unsigned r = 0; r < 4; ++r)
            std::memcpy(rowOut[r] + k, reinterpret_cast<const Byte*>(&rows) + 4 * r, 4);
    }
    for (; k < end; ++k)
        for (unsigned r = 0; r < 4; ++r) rowOut[r][k] = Byte(mixed[k - first][r]);
}

template <unsigned Channels>
[[gnu::always_inline]] inline void Run(const Job& job)
{
    const ResizeWeights& weights = *job.weights;
    constexpr unsigned kPixels = Channels == 1 ? 8 : 2;
    for (std::size_t s = 0; s < job.stretches; ++s) {
        const unsigned first = job.stops[s];
        const unsigned end = job.stops[s + 1];
        const unsigned base = weights.Left(first);
        const unsigned reach = weights.Left(end - 1) + job.taps;
        const unsigned real = std::min(reach, job.srcWidth) - base;
        Widen(job.source, std::size_t(base) * Channels, std::size_t(real) * Channels,
              std::size_t(reach - base - real) * Channels, job.wide);
        const unsigned x =
            FilterPixels<Channels, kPixels>(job, job.wide, base, first, first, end, job.mixed);
        FilterPixels<Channels, 1>(job, job.wide, base, first, x, end, job.mixed);
        Split(job.mixed, std::size_t(first) * Channels, std::size_t(end) * Channels, job.out);
    }
}

[[gnu::always_inline]] inline void RunAny(const Job& job, unsigned channels)
{
    if (channels == 1)
        Run<1>(job);
    else if (channels == 3)
        Run<3>(job);
    else
        Run<4>(job);
}

__attribute__((target("avx2"))) void RunAvx2(const Job& job, unsigned channels)
{
    RunAny(job, channels);
}

void RunPortable(const Job& job, unsigned channels)
{
    RunAny(job, channels);
}

}  // namespace

AcrossFourRows::AcrossFourRows(const ResizeWeights& weights, unsigned channels, unsigned srcWidth,
                               unsigned dstWidth)
    : weights_(weights),
      channels_(channels),
      srcWidth_(srcWidth),
      dstWidth_(dstWidth),
      portable_(!fast::HasAvx2())
{
    for (unsigned x = 0; x < dstWidth; ++x) taps_ = std::max(taps_, weights.Count(x));
    // Source pixels of the scratch, and destination pixels of a stretch.
    const std::size_t span = std::max<std::size_t>(1, kWideBytes / (sizeof(Lanes4) * channels));
    stops_.push_back(0);
    for (unsigned x = 0; x < dstWidth;) {
        const unsigned first = x;
        const unsigned base = weights.Left(first);
        ++x;
        while (x < dstWidth && x - first < span && weights.Left(x) + taps_ - base <= span) ++x;
        widest_ = std::max<std::size_t>(widest_, weights.Left(x - 1) + taps_ - base);
        stops_.push_back(x);
    }
}

AcrossFourRows::Scratch AcrossFourRows::MakeScratch() const
{
    Scratch scratch;
    // Four doubles more, so that Filter can align the vectors to their size.
    scratch.wide.resize(widest_ * channels_ * 4 + 4);
    std::size_t longest = 0;
    for (std::size_t s = 0; s + 1 < stops_.size(); ++s)
        longest = std::max<std::size_t>(longest, stops_[s + 1] - stops_[s]);
    scratch.mixed.resize(longest * channels_ * 4);
    return scratch;
}

void AcrossFourRows::Filter(const std::uint8_t* const* source, std::uint8_t* const* out,
                            Scratch& scratch) const
{
    // The vectors are loaded and stored whole: aligned to their size.
    double* wide = scratch.wide.data();
    const std::size_t misaligned = (reinterpret_cast<std::uintptr_t>(wide) / sizeof(double)) % 4;
    if (misaligned) wide += 4 - misaligned;
    const Job job{source,
                  out,
                  &weights_,
                  srcWidth_,
                  taps_,
                  stops_.data(),
                  stops_.size() - 1,
                  reinterpret_cast<Lanes4*>(wide),
                  reinterpret_cast<Int4*>(scratch.mixed.data())};
    if (portable_)
        RunPortable(job, channels_);
    else
        RunAvx2(job, channels_);
}

}  // namespace pixels
