#include "platform/parallel_rows.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace platform {

unsigned ParallelBands()
{
    // A small fixed cap: the commands are memory-bound beyond a few cores.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

std::size_t RowsPerBand(std::size_t bytesPerRow)
{
    constexpr std::size_t kBandBytes = std::size_t(1) << 18;
    return std::max<std::size_t>(1, kBandBytes / std::max<std::size_t>(1, bytesPerRow));
}

void ParallelRows(std::size_t count, std::size_t minPerBand,
                  const std::function<void(std::size_t, std::size_t)>& body)
{
    if (count == 0) return;
    const std::size_t most = std::max<std::size_t>(1, count / std::max<std::size_t>(1, minPerBand));
    const std::size_t bands = std::min<std::size_t>(ParallelBands(), most);
    if (bands <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(bands - 1);
    const auto bandStart = [&](std::size_t band) { return count * band / bands; };
    for (std::size_t band = 1; band < bands; ++band)
        helpers.emplace_back([&, band] { body(bandStart(band), bandStart(band + 1)); });
    body(0, bandStart(1));
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace platform
