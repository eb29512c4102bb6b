#pragma once

#include "pixels/resize_weights.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixels {

// The library's filters for weights that are ResizeWeights::Exact(), in
// integers: each sample is (sum of Fixed() weight times source byte + half)
// >> kFixedShift, which is the library's double sum rounded to a byte, to
// the bit (see ResizeWeights::Exact), at a fraction of the cost.

// The horizontal filter of one row. Destination samples go sixteen at a
// time where the source bytes they draw on lie within sixteen bytes of each
// other (doubling, say): those bytes are loaded once and shuffled into place
// for each weight. The plan is made once per image.
class FixedAcross {
public:
    // `sourceBytes`: the bytes of one source row that may be read.
    FixedAcross(const ResizeWeights& weights, unsigned channels, unsigned dstWidth,
                std::size_t sourceBytes);
    void Filter(const std::uint8_t* source, std::uint8_t* out) const;

private:
    static constexpr unsigned kBlock = 16;
    void FilterSample(const std::uint8_t* source, std::size_t sample, std::uint8_t* out) const;

    const ResizeWeights& weights_;
    unsigned channels_;
    std::size_t samples_;
    unsigned taps_ = 0;
    // Per block of kBlock destination samples: the first source byte it
    // draws on, or kScalar when its bytes are too far apart, and its
    // pattern: per tap, each sample's source byte relative to that first
    // one (index_), and its weight (weight_, zero past a sample's own taps),
    // taps_ * kBlock of each per pattern. scalar_ lists the kScalar blocks.
    static constexpr std::uint32_t kScalar = UINT32_MAX;
    std::vector<std::uint32_t> base_;
    std::vector<std::uint32_t> pattern_;
    std::vector<std::size_t> scalar_;
    std::vector<std::uint8_t> index_;
    std::vector<std::uint16_t> weight_;
};

// The vertical filter: out[k] from rows[0..count)[k] with `weight`, for
// `length` samples.
void FilterColumnsFixed(const std::uint8_t* const* rows, const std::uint16_t* weight, unsigned count,
                        std::size_t length, std::uint8_t* out);

}  // namespace pixels
