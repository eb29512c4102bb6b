/*
 * Splits an image's rows into bands and runs the work over them, in a single band for images below
 * minBytes.
 */
#include "pixels/row_bands.h"

#include "platform/parallel_rows.h"

#include <algorithm>

namespace pixels {

unsigned BandEnd(unsigned height, unsigned bands, unsigned band)
{
    // The 64-bit product keeps height·(band+1) from overflowing; 10 rows in 3 bands end at 3, 6
    // and 10.
    return unsigned(std::uint64_t(height) * (band + 1) / bands);
}

void ForEachRowBand(unsigned height, std::uint64_t imageBytes,
                    const std::function<void(unsigned, unsigned)>& work, unsigned maxBands,
                    std::uint64_t minBytes)
{
    const unsigned cores = platform::ParallelBands();
    const unsigned bands = imageBytes < minBytes ? 1 : std::min(maxBands, cores);
    // The same split as BandEnd: band b is [height*b/bands, height*(b+1)/bands).
    platform::RunInBands(height, bands, [&work](std::size_t first, std::size_t last) {
        work(unsigned(first), unsigned(last));
    });
}

}  // namespace pixels
