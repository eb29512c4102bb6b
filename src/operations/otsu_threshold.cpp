#include "operations/otsu_threshold.h"

namespace operations {

int OtsuThreshold(const std::array<std::uint32_t, 256>& histogram)
{
    // Counts and first moments are summed exactly in 64 bits (255 × 2^32
    // times 256 levels fits); only the means and the variance are real.
    std::uint64_t total = 0;
    std::uint64_t totalMoment = 0;
    for (std::uint64_t level = 0; level < histogram.size(); ++level) {
        total += histogram[level];
        totalMoment += level * histogram[level];
    }
    if (total == 0) return 1;  // nothing to split: every candidate ties at zero
    const double n = double(total);

    double best = -65535.0;
    int threshold = 1;
    std::uint64_t c0 = 0;
    std::uint64_t m0 = 0;
    for (int t = 1; t <= 254; ++t) {
        // Level t - 1 moves from the upper class into the lower one.
        c0 += histogram[t - 1];
        m0 += std::uint64_t(t - 1) * histogram[t - 1];
        const std::uint64_t c1 = total - c0;
        const std::uint64_t m1 = totalMoment - m0;
        const double mean0 = c0 == 0 ? 0.0 : double(m0) / double(c0);
        const double mean1 = c1 == 0 ? 0.0 : double(m1) / double(c1);
        const double w0 = double(c0) / n;
        const double w1 = double(c1) / n;
        const double difference = mean0 - mean1;
        const double variance = w0 * w1 * (difference * difference);
        if (variance > best) {
            best = variance;
            threshold = t;
        }
    }
    return threshold;
}

}  // namespace operations
