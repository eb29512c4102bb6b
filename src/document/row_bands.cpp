#include "document/row_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace document {

namespace {

// The bands of one call. Each band is claimed once, by whichever thread
// gets to it first; the caller returns when every band is done.
struct BandQueue {
    std::atomic<unsigned> next{0};
    unsigned done = 0;
    std::mutex lock;
    std::condition_variable allDone;
};

// Claims and runs bands until none is left. `work` is touched only for a
// claimed band, which the caller waits for: a helper that starts after the
// last claim leaves at once, even after the call has returned.
void RunBands(BandQueue& queue, unsigned height, unsigned bands,
              const std::function<void(unsigned, unsigned)>& work)
{
    for (unsigned band; (band = queue.next.fetch_add(1)) < bands;) {
        work(band == 0 ? 0 : BandEnd(height, bands, band - 1), BandEnd(height, bands, band));
        std::lock_guard guard(queue.lock);
        if (++queue.done == bands) queue.allDone.notify_all();
    }
}

}  // namespace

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
    // Helpers are started per call and never waited for as such: on a busy
    // machine a new thread may wait milliseconds for a core, and the caller
    // then does that band itself rather than wait with it. An idle program
    // holds no threads at all.
    auto queue = std::make_shared<BandQueue>();
    for (unsigned helper = 1; helper < bands; ++helper) {
        try {
            std::thread([queue, height, bands, &work] {
                RunBands(*queue, height, bands, work);
            }).detach();
        } catch (const std::system_error&) {
            break;  // no thread to be had: the caller does every band
        }
    }
    RunBands(*queue, height, bands, work);
    std::unique_lock guard(queue->lock);
    queue->allDone.wait(guard, [&] { return queue->done == bands; });
}

}  // namespace document
