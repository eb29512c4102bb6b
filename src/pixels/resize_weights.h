#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixels {

// The library's resampling kernels, evaluated exactly as it evaluates them,
// so that weights computed here equal its weights to the last bit.
class ResizeKernel {
public:
    // Only the three filters the Image menu offers; nullopt-like false for others.
    static bool Supports(FREE_IMAGE_FILTER filter);
    explicit ResizeKernel(FREE_IMAGE_FILTER filter);
    double Width() const { return width_; }
    double operator()(double x) const;

private:
    FREE_IMAGE_FILTER filter_;
    double width_;
    // Mitchell-Netravali coefficients for b = c = 1/3.
    double p0_, p2_, p3_, q0_, q1_, q2_, q3_;
};

// For every destination position along one axis, the first source position it
// draws from and the normalised weights of the consecutive source positions,
// after the library's trimming of trailing zero weights.
class ResizeWeights {
public:
    ResizeWeights(const ResizeKernel& kernel, unsigned dstSize, unsigned srcSize);
    unsigned Left(unsigned dst) const { return left_[dst]; }
    unsigned Count(unsigned dst) const { return count_[dst]; }
    const double* Weights(unsigned dst) const { return weights_.data() + std::size_t(dst) * window_; }
    // Source positions [Left(first), End(last)) cover destinations [first, last].
    unsigned End(unsigned dst) const { return left_[dst] + count_[dst]; }
    unsigned Window() const { return window_; }

    // Whether every weight is a non-negative multiple of 2^-kFixedShift
    // whose sums stay within one: then each weight times a byte, and every
    // sum of such products, is a double exactly (a handful of significant
    // bits), no addition rounds, and the library's sum plus one half,
    // truncated, is the integer (sum of Fixed() times bytes + 2^(shift-1))
    // >> shift. Doubling with the bilinear filter has such weights
    // (quarters, and whole ones at the edges).
    static constexpr unsigned kFixedShift = 7;
    bool Exact() const { return !fixed_.empty(); }
    // The weights times 2^kFixedShift, when Exact().
    const std::uint16_t* Fixed(unsigned dst) const { return fixed_.data() + std::size_t(dst) * window_; }

private:
    void MakeFixed();

    unsigned window_;
    std::vector<unsigned> left_;
    std::vector<unsigned> count_;
    std::vector<double> weights_;
    std::vector<std::uint16_t> fixed_;
};

}  // namespace pixels
