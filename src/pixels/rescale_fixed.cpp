/*
 * Integer filters for weights whose fixed-point form gives the byte results exactly. The
 * FixedAcross constructor runs once per image and sorts each block of sixteen destination samples
 * into vector or sample-by-sample work. For a vector block it stores the offset of the first
 * source byte it reads and a pattern of per-tap shuffle indices and weights; blocks with equal
 * patterns share one copy. Filter then runs the vector blocks, the sample-by-sample blocks, and
 * the samples past the last whole block, on each row. The ResizeWeights given to the constructor
 * is held by reference and read by FilterSample, so it must outlive the object. FilterColumnsFixed
 * is the vertical filter, with 16-bit sums.
 */
#include "pixels/rescale_fixed.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace pixels {
namespace {

using Byte = std::uint8_t;
typedef Byte Bytes16 __attribute__((vector_size(16)));
typedef std::uint16_t Words16 __attribute__((vector_size(32)));

constexpr unsigned kShift = ResizeWeights::kFixedShift;
constexpr unsigned kHalf = 1u << (kShift - 1);

// Sixteen destination samples: `taps` shuffles of the same sixteen source
// bytes, widened and weighed. The sums stay below 2^16 (weights of at most
// 2^kShift in all times 255, plus the half). `Taps` is the number of taps
// when known at compile time (the loop then unrolls), or 0.
template <unsigned Taps>
[[gnu::always_inline]] inline void FilterBlocksOf(const Byte* source, const std::uint32_t* base,
                                                  const std::uint32_t* pattern, const Byte* index,
                                                  const std::uint16_t* weight, unsigned taps,
                                                  std::size_t blocks, std::uint32_t scalar, Byte* out)
{
    // A compile-time tap count replaces the argument, so the loop below runs a known number of
    // times and can be unrolled.
    if (Taps) taps = Taps;
    for (std::size_t b = 0; b < blocks; ++b) {
        // Blocks marked kScalar are left for FixedAcross::Filter's sample-by-sample loop, which
        // writes them afterwards.
        if (base[b] == scalar) continue;
        Bytes16 bytes;
        std::memcpy(&bytes, source + base[b], sizeof bytes);
        // Each pattern takes taps * 16 entries in both tables, so with two taps pattern 2 starts
        // at entry 64.
        const Byte* mask = index + std::size_t(pattern[b]) * taps * 16;
        const std::uint16_t* w = weight + std::size_t(pattern[b]) * taps * 16;
        // Every lane starts at half the divisor, so the shift below rounds to nearest instead of
        // truncating.
        Words16 sum = Words16{} + std::uint16_t(kHalf);
#pragma GCC unroll 4
        for (unsigned t = 0; t < taps; ++t) {
            Bytes16 picker;
            Words16 factor;
            std::memcpy(&picker, mask + t * 16, sizeof picker);
            std::memcpy(&factor, w + t * 16, sizeof factor);
            // The constructor keeps every index below 16, so each shuffle picks only from the
            // sixteen bytes loaded above.
            const Bytes16 picked = __builtin_shuffle(bytes, picker);
            sum += __builtin_convertvector(picked, Words16) * factor;
        }
        const Bytes16 result = __builtin_convertvector(sum >> kShift, Bytes16);
        std::memcpy(out + b * 16, &result, sizeof result);
    }
}

__attribute__((target_clones("avx2", "default"))) void FilterBlocks(
    const Byte* source, const std::uint32_t* base, const std::uint32_t* pattern, const Byte* index,
    const std::uint16_t* weight, unsigned taps, std::size_t blocks, std::uint32_t scalar, Byte* out)
{
    // Only the two-tap case gets its own unrolled copy; any other count uses the general loop.
    switch (taps) {
    case 2: FilterBlocksOf<2>(source, base, pattern, index, weight, taps, blocks, scalar, out); break;
    default: FilterBlocksOf<0>(source, base, pattern, index, weight, taps, blocks, scalar, out); break;
    }
}

}  // namespace

FixedAcross::FixedAcross(const ResizeWeights& weights, unsigned channels, unsigned dstWidth,
                         std::size_t sourceBytes)
    : weights_(weights), channels_(channels), samples_(std::size_t(dstWidth) * channels)
{
    // taps_ is the largest tap count of any pixel; a pixel with fewer taps gets zero weights in
    // the extra slots.
    for (unsigned x = 0; x < dstWidth; ++x) taps_ = std::max(taps_, weights.Count(x));
    // Whole blocks only; the remaining samples are done by the last loop in Filter.
    const std::size_t blocks = samples_ / kBlock;
    base_.assign(blocks, kScalar);
    pattern_.assign(blocks, 0);
    // Blocks with the same shuffles and weights share them (doubling repeats
    // them every three blocks), so that they stay in the first-level cache.
    std::map<std::vector<std::uint16_t>, std::uint32_t> patterns;
    // Layout: taps_ * 16 byte offsets, then taps_ * 16 weights, slot t * 16 + lane.
    std::vector<std::uint16_t> key(2 * std::size_t(taps_) * kBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
        // The source bytes the block's samples draw on (with weight).
        std::size_t first = SIZE_MAX, last = 0;
        for (std::size_t s = b * kBlock; s < (b + 1) * kBlock; ++s) {
            const unsigned x = unsigned(s / channels);
            // The byte of the sample's first tap. With 3 channels, s = 7 is pixel 2, channel 1; if
            // Left(2) = 1, then at = 1 * 3 + 1 = 4.
            const std::size_t at = std::size_t(weights.Left(x)) * channels + s % channels;
            first = std::min(first, at);
            // The last tap is Count - 1 pixels further on, in the same channel.
            last = std::max(last, at + std::size_t(weights.Count(x) - 1) * channels);
        }
        // The block's bytes must fit in one 16-byte load, and that load must stay within the row.
        // For example, first = sourceBytes - 10 fails, because the load would read 6 bytes past
        // the readable row.
        if (last - first >= 16 || first + 16 > sourceBytes) {
            scalar_.push_back(b);
            continue;
        }
        base_[b] = std::uint32_t(first);
        for (std::size_t s = b * kBlock; s < (b + 1) * kBlock; ++s) {
            const unsigned x = unsigned(s / channels);
            const std::size_t at = std::size_t(weights.Left(x)) * channels + s % channels;
            for (unsigned t = 0; t < taps_; ++t) {
                const std::size_t slot = std::size_t(t) * kBlock + s % kBlock;
                // Past a sample's own taps: any byte of the sixteen, weighed zero.
                const bool own = t < weights.Count(x);
                // Offsets are below 16 after the check above, so they fit in a byte of index_.
                key[slot] = std::uint16_t(own ? at + std::size_t(t) * channels - first : 0);
                key[std::size_t(taps_) * kBlock + slot] = own ? weights.Fixed(x)[t] : 0;
            }
        }
        // emplace keeps the existing entry for a repeated key, so equal blocks reuse its number. A
        // new key gets the next number, and its tables are appended in that same order.
        const auto [found, added] = patterns.emplace(key, std::uint32_t(patterns.size()));
        pattern_[b] = found->second;
        if (added) {
            for (std::size_t i = 0; i < std::size_t(taps_) * kBlock; ++i) {
                index_.push_back(Byte(key[i]));
                weight_.push_back(key[std::size_t(taps_) * kBlock + i]);
            }
        }
    }
}

void FixedAcross::FilterSample(const Byte* source, std::size_t sample, Byte* out) const
{
    // The same integer sum as the vector path, one sample at a time, for blocks and samples the
    // vector path leaves out.
    const unsigned x = unsigned(sample / channels_);
    const Byte* at = source + std::size_t(weights_.Left(x)) * channels_ + sample % channels_;
    const std::uint16_t* w = weights_.Fixed(x);
    unsigned sum = kHalf;
    for (unsigned t = 0; t < weights_.Count(x); ++t) sum += w[t] * unsigned(at[t * channels_]);
    out[sample] = Byte(sum >> kShift);
}

void FixedAcross::Filter(const Byte* source, Byte* out) const
{
    const std::size_t blocks = base_.size();
    FilterBlocks(source, base_.data(), pattern_.data(), index_.data(), weight_.data(), taps_, blocks,
                 kScalar, out);
    // The blocks left to the sample-by-sample filter: their bytes too far
    // apart (shrinking), or too near the row's end.
    for (const std::size_t b : scalar_)
        for (std::size_t s = b * kBlock; s < (b + 1) * kBlock; ++s) FilterSample(source, s, out);
    // Samples after the last whole block of sixteen.
    for (std::size_t s = blocks * kBlock; s < samples_; ++s) FilterSample(source, s, out);
}

namespace {

// FilterColumnsFixed for `Count` rows known at compile time (two, when
// doubling): each sum stays in a register from the first row to the last.
template <unsigned Count>
[[gnu::always_inline]] inline void FilterColumnsOf(const Byte* const* rows, const std::uint16_t* weight,
                                                   std::size_t length, Byte* out)
{
    const Byte* row[Count];
    std::uint16_t w[Count];
    for (unsigned i = 0; i < Count; ++i) {
        row[i] = rows[i];
        w[i] = weight[i];
    }
    for (std::size_t k = 0; k < length; ++k) {
        // Each sum wraps at 16 bits after every row, as the vector lanes do; the bound on the
        // weights keeps it below 2^16.
        std::uint16_t sum = std::uint16_t(kHalf);
        for (unsigned i = 0; i < Count; ++i) sum = std::uint16_t(sum + w[i] * row[i][k]);
        out[k] = Byte(sum >> kShift);
    }
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void FilterColumnsFixed(const Byte* const* rows,
                                                                          const std::uint16_t* weight,
                                                                          unsigned count,
                                                                          std::size_t length, Byte* out)
{
    // With two rows, each sum stays in a register and needs no chunk array.
    if (count == 2) return FilterColumnsOf<2>(rows, weight, length, out);
    constexpr std::size_t kChunk = 1024;
    // A chunk of 1024 partial sums on the stack; each row is added across the whole chunk before
    // the next row.
    std::uint16_t sum[kChunk];
    for (std::size_t start = 0; start < length; start += kChunk) {
        const std::size_t n = std::min(kChunk, length - start);
        for (std::size_t k = 0; k < n; ++k) sum[k] = std::uint16_t(kHalf);
        for (unsigned i = 0; i < count; ++i) {
            const Byte* row = rows[i] + start;
            const std::uint16_t w = weight[i];
            for (std::size_t k = 0; k < n; ++k) sum[k] = std::uint16_t(sum[k] + w * row[k]);
        }
        for (std::size_t k = 0; k < n; ++k) out[start + k] = Byte(sum[k] >> kShift);
    }
}

}  // namespace pixels
