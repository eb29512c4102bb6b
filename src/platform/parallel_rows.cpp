#include "platform/parallel_rows.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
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
    const auto bandStart = [&](std::size_t band) { return count * band / bands; };
    // The first failure of any band is thrown here once every band has ended.
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto run = [&](std::size_t band) {
        try {
            body(bandStart(band), bandStart(band + 1));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(bands - 1);
    std::size_t band = 1;
    try {
        for (; band < bands; ++band) helpers.emplace_back(run, band);
    } catch (const std::system_error&) {
        // No more threads to be had: the caller takes the remaining bands.
    }
    run(0);
    for (; band < bands; ++band) run(band);
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace platform
