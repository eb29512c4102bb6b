#include "document/row_bands.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace document {

unsigned BandEnd(unsigned height, unsigned bands, unsigned band)
{
    return unsigned(std::uint64_t(height) * (band + 1) / bands);
}

void ForEachRowBand(unsigned height, std::uint64_t imageBytes,
                    const std::function<void(unsigned, unsigned)>& work, unsigned maxBands)
{
    if (height == 0) return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned bands = std::min({maxBands, cores, height});
    if (imageBytes < kRowBandMinBytes) bands = 1;
    if (bands <= 1) {
        work(0, height);
        return;
    }
    // Threads are started per call rather than kept in a pool: at the sizes
    // that get here a start costs well under a percent of the work, and an
    // idle program then holds no threads at all.
    std::vector<std::jthread> helpers;
    helpers.reserve(bands - 1);
    for (unsigned band = 1; band < bands; ++band)
        helpers.emplace_back(work, BandEnd(height, bands, band - 1), BandEnd(height, bands, band));
    work(0, BandEnd(height, bands, 0));
}

}  // namespace document
