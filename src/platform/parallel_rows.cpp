#include "platform/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// The bands of one call. Each band is claimed once, by whichever thread gets
// to it first; the caller returns when every band is done.
struct BandQueue {
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::exception_ptr failure;  // the first band that threw
    std::mutex lock;
    std::condition_variable allDone;
};

// Claims and runs bands until none is left. `body` is touched only for a
// claimed band, which the caller waits for: a helper that starts after the
// last claim leaves at once, even after the call has returned.
void RunBands(BandQueue& queue, std::size_t count, std::size_t bands,
              const std::function<void(std::size_t, std::size_t)>& body)
{
    for (std::size_t band; (band = queue.next.fetch_add(1)) < bands;) {
        std::exception_ptr failure;
        try {
            body(count * band / bands, count * (band + 1) / bands);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> guard(queue.lock);
        if (failure && !queue.failure) queue.failure = failure;
        if (++queue.done == bands) queue.allDone.notify_all();
    }
}

}  // namespace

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

void RunInBands(std::size_t count, std::size_t bands,
                const std::function<void(std::size_t, std::size_t)>& body)
{
    if (count == 0) return;
    bands = std::clamp<std::size_t>(bands, 1, count);
    if (bands == 1) {
        body(0, count);
        return;
    }
    // Helpers are started per call and never waited for as such: on a busy
    // machine a new thread may wait milliseconds for a core, and the caller
    // then does that band itself rather than wait with it. An idle program
    // holds no threads at all.
    auto queue = std::make_shared<BandQueue>();
    for (std::size_t helper = 1; helper < bands; ++helper) {
        try {
            std::thread([queue, count, bands, &body] { RunBands(*queue, count, bands, body); }).detach();
        } catch (const std::system_error&) {
            break;  // no thread to be had: the caller takes the remaining bands
        }
    }
    RunBands(*queue, count, bands, body);
    std::unique_lock<std::mutex> guard(queue->lock);
    queue->allDone.wait(guard, [&] { return queue->done == bands; });
    if (queue->failure) std::rethrow_exception(queue->failure);
}

void ParallelRows(std::size_t count, std::size_t minPerBand,
                  const std::function<void(std::size_t, std::size_t)>& body)
{
    const std::size_t most = std::max<std::size_t>(1, count / std::max<std::size_t>(1, minPerBand));
    RunInBands(count, std::min<std::size_t>(ParallelBands(), most), body);
}

}  // namespace platform
