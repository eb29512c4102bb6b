#pragma once

#include <array>
#include <cstdint>

namespace operations {

// Otsu's threshold over a grey-level histogram: the level t in 1 … 254 that
// maximises the between-class variance of levels below t against levels
// from t up; on equal variances the lowest t wins, and a histogram with no
// split worth making (empty, or a single occupied level) gives 1.
//
// The pixel count is the histogram's own total. The histogram describes the
// image as it was opened while the current image may have been rescaled or
// replaced since; counting the upper class from a different total would give
// it a negative size and choose nonsense.
int OtsuThreshold(const std::array<std::uint32_t, 256>& histogram);

}  // namespace operations
