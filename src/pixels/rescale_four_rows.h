#pragma once

#include "pixels/resize_weights.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixels {

// The library's horizontal filter in doubles, four rows at a time: the
// four rows' samples at one position share one vector, so each weight is
// loaded once for all four and no lane is wasted on a fourth channel. Each
// sample's sum still adds weight times source sample in the library's order
// (see rescale_bitmap.cpp). The plan is made once per image; a band of rows
// takes its own Scratch.
class AcrossFourRows {
public:
    // With AVX2 where the usable vector level has it.
    AcrossFourRows(const ResizeWeights& weights, unsigned channels, unsigned srcWidth,
                   unsigned dstWidth);

    // Per band: widened samples of one stretch of source columns, and the
    // stretch's filtered levels of the four rows, side by side, before they
    // are split into rows.
    struct Scratch {
        std::vector<double> wide;
        std::vector<std::int32_t> mixed;
    };
    Scratch MakeScratch() const;

    // Rows `source[0..3]` (srcWidth pixels each) filtered into `out[0..3]`
    // (dstWidth pixels each). The same row may be given more than once.
    void Filter(const std::uint8_t* const* source, std::uint8_t* const* out, Scratch& scratch) const;

private:
    const ResizeWeights& weights_;
    unsigned channels_;
    unsigned srcWidth_;
    unsigned dstWidth_;
    // Every destination pixel runs through `taps_` weights, zero past its
    // own, which leave its sums as they are (up to the sign of a zero, which
    // rounding to bytes does not see); past the row's end they meet zeros.
    unsigned taps_ = 0;
    // Destination pixels go in stretches [stops_[i], stops_[i + 1]) whose
    // source samples fit a scratch small enough for the first-level cache.
    std::vector<unsigned> stops_;
    std::size_t widest_ = 0;  // source pixels of the widest stretch, zeros included
    bool portable_;
};

}  // namespace pixels
