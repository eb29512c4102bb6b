/*
 * Computes, for one axis of a resize, each destination position's first source position, trimmed
 * weight count and normalised weights, by evaluating the kernel around each destination's centre.
 * ResizeWeights calls ResizeKernel once per source position in a destination's reach. MakeFixed
 * runs last over the finished doubles and leaves the fixed table empty unless every weight
 * converts exactly.
 */
#include "pixels/resize_weights.h"

#include <algorithm>
#include <cmath>

namespace pixels {

bool ResizeKernel::Supports(FREE_IMAGE_FILTER filter)
{
    return filter == FILTER_BILINEAR || filter == FILTER_BICUBIC || filter == FILTER_LANCZOS3;
}

ResizeKernel::ResizeKernel(FREE_IMAGE_FILTER filter) : filter_(filter)
{
    // The coefficients are computed in the library's order of operations.
    const double b = 1 / double(3);
    const double c = 1 / double(3);
    p0_ = (6 - 2 * b) / 6;
    p2_ = (-18 + 12 * b + 6 * c) / 6;
    p3_ = (12 - 9 * b - 6 * c) / 6;
    q0_ = (8 * b + 24 * c) / 6;
    q1_ = (-12 * b - 48 * c) / 6;
    q2_ = (6 * b + 30 * c) / 6;
    q3_ = (-b - 6 * c) / 6;
    switch (filter) {
    case FILTER_BICUBIC: width_ = 2; break;
    case FILTER_LANCZOS3: width_ = 3; break;
    // Bilinear, and any other filter reaching here, gets a reach of one, which operator() uses as
    // the tent width minus |x|.
    default: width_ = 1; break;
    }
}

namespace {

double Sinc(double value)
{
    if (value != 0) {
        value *= double(3.1415926535897932384626433832795);
        return std::sin(value) / value;
    }
    return 1;
}

}  // namespace

double ResizeKernel::operator()(double x) const
{
    x = std::fabs(x);
    switch (filter_) {
    case FILTER_BICUBIC:
        if (x < 1) return p0_ + x * x * (p2_ + x * p3_);
        if (x < 2) return q0_ + x * (q1_ + x * (q2_ + x * q3_));
        return 0;
    case FILTER_LANCZOS3:
        if (x < width_) return Sinc(x) * Sinc(x / width_);
        return 0;
    default: return x < width_ ? width_ - x : 0.0;
    }
}

ResizeWeights::ResizeWeights(const ResizeKernel& kernel, unsigned dstSize, unsigned srcSize)
{
    const double filterWidth = kernel.Width();
    const double scale = double(dstSize) / double(srcSize);
    double width = filterWidth;
    double filterScale = 1.0;
    // When shrinking, the kernel is stretched by 1/scale and its values are scaled by scale, so
    // halving a row with the bilinear filter reaches two source pixels on either side.
    if (scale < 1.0) {
        width = filterWidth / scale;
        filterScale = scale;
    }
    // The window holds every source position a destination can touch: 2·2+1 = 5 weights in the
    // halving example.
    window_ = unsigned(2 * int(std::ceil(width)) + 1);
    left_.resize(dstSize);
    count_.resize(dstSize);
    weights_.assign(std::size_t(dstSize) * window_, 0.0);
    const double offset = 0.5 / scale;
    for (unsigned u = 0; u < dstSize; ++u) {
        const double center = double(u) / scale + offset;
        // Doubling two pixels to four gives an offset of 0.25, so destination 1 centres at 0.75,
        // left is int(0.25) = 0, right is 2, and the weights are 0.75 and 0.25.
        const int left = std::max(0, int(center - width + 0.5));
        const int right = std::min(int(center + width + 0.5), int(srcSize));
        double* weights = weights_.data() + std::size_t(u) * window_;
        double total = 0;
        for (int src = left; src < right; ++src) {
            const double weight = filterScale * kernel(filterScale * (double(src) + 0.5 - center));
            weights[src - left] = weight;
            total += weight;
        }
        // A zero sum is left as it is. Destination 0 of the doubling sums to 0.75 alone and
        // becomes 1.
        if (total > 0 && total != 1) {
            for (int src = left; src < right; ++src) weights[src - left] /= total;
        }
        // Trailing zero weights are dropped, as the library drops them.
        int end = right;
        while (end > left && weights[end - left - 1] == 0) --end;
        left_[u] = unsigned(left);
        count_[u] = unsigned(end - left);
    }
    MakeFixed();
}

void ResizeWeights::MakeFixed()
{
    constexpr double kOne = double(1u << kFixedShift);
    std::vector<std::uint16_t> fixed(weights_.size(), 0);
    for (std::size_t u = 0; u < left_.size(); ++u) {
        unsigned total = 0;
        for (unsigned i = 0; i < count_[u]; ++i) {
            // Scaling by a power of two is exact, so the test is too.
            const double scaled = weights_[u * window_ + i] * kOne;
            // Returning leaves fixed_ empty, so Exact() is false; in the doubling, 0.75 becomes 96
            // and 0.25 becomes 32.
            if (!(scaled >= 0 && scaled <= kOne) || scaled != std::trunc(scaled)) return;
            fixed[u * window_ + i] = std::uint16_t(scaled);
            total += unsigned(scaled);
        }
        if (total > unsigned(kOne)) return;
    }
    fixed_ = std::move(fixed);
}

}  // namespace pixels
