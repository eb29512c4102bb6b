#pragma once

#include <FreeImage.h>

#include <cstddef>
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

private:
    unsigned window_;
    std::vector<unsigned> left_;
    std::vector<unsigned> count_;
    std::vector<double> weights_;
};

}  // namespace pixels
