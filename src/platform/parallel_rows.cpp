#include "platform/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Body = std::function<void(std::size_t, std::size_t)>;

// The bands of one call. Each band is claimed once, by whichever thread gets
// to it first; the caller returns when every band is done.
struct BandQueue {
    BandQueue(std::size_t count, std::size_t bands, const Body& body)
        : count(count), bands(bands), body(body)
    {
    }
    const std::size_t count;
    const std::size_t bands;
    const Body& body;  // the caller's; touched only for a claimed band
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::exception_ptr failure;  // the first band that threw
    std::mutex lock;
    std::condition_variable allDone;
};

// Claims and runs bands until none is left. `body` is touched only for a
// claimed band, which the caller waits for: a worker that comes after the
// last claim leaves at once, even after the call has returned.
void RunBands(BandQueue& queue)
{
    for (std::size_t band; (band = queue.next.fetch_add(1)) < queue.bands;) {
        std::exception_ptr failure;
        try {
            queue.body(queue.count * band / queue.bands, queue.count * (band + 1) / queue.bands);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> guard(queue.lock);
        if (failure && !queue.failure) queue.failure = failure;
        if (++queue.done == queue.bands) queue.allDone.notify_all();
    }
}

// Threads kept waiting for the next call's bands. Starting a thread per call
// cost more than a 24 MP point operation's second band on a busy machine
// (the new thread often got its core only after the caller had done all the
// work); a waiting thread is woken in microseconds. They are made at the
// first call that splits work, so a program that never does holds none.
class BandWorkers {
public:
    static BandWorkers& Shared()
    {
        // Never destroyed: the workers wait on its members until the process
        // ends, and may still be waiting while static objects are destroyed.
        static BandWorkers* const workers = new BandWorkers(ParallelBands() - 1);
        return *workers;
    }

    // Offers `queue` to every worker; those busy with an earlier call's
    // bands see it when they finish, by which time the caller may have done
    // them all.
    void Offer(const std::shared_ptr<BandQueue>& queue)
    {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            current_ = queue;
            ++generation_;
        }
        wake_.notify_all();
    }

private:
    explicit BandWorkers(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            try {
                std::thread([this] { Serve(); }).detach();
            } catch (const std::system_error&) {
                break;  // fewer workers: callers take the bands left over
            }
        }
    }

    [[noreturn]] void Serve()
    {
        std::uint64_t seen = 0;
        for (;;) {
            std::shared_ptr<BandQueue> queue;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [&] { return generation_ != seen; });
                seen = generation_;
                queue = current_;
            }
            RunBands(*queue);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<BandQueue> current_;
};

}  // namespace

unsigned ParallelBands()
{
    // A small fixed cap: the commands are memory-bound beyond a few cores.
    // Asked once: the library reads the count from a file under /sys each
    // time, which cost more than inverting a megapixel.
    static const unsigned bands = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return bands;
}

std::size_t RowsPerBand(std::size_t bytesPerRow)
{
    constexpr std::size_t kBandBytes = std::size_t(1) << 18;
    return std::max<std::size_t>(1, kBandBytes / std::max<std::size_t>(1, bytesPerRow));
}

void RunInBands(std::size_t count, std::size_t bands, const Body& body)
{
    if (count == 0) return;
    bands = std::clamp<std::size_t>(bands, 1, count);
    if (bands == 1) {
        body(0, count);
        return;
    }
    // The caller works through the bands too and never waits for a worker
    // as such: one that is busy or not scheduled in time leaves its band to
    // the caller. So a call made from inside a band still finishes.
    auto queue = std::make_shared<BandQueue>(count, bands, body);
    BandWorkers::Shared().Offer(queue);
    RunBands(*queue);
    std::unique_lock<std::mutex> guard(queue->lock);
    queue->allDone.wait(guard, [&] { return queue->done == bands; });
    if (queue->failure) std::rethrow_exception(queue->failure);
}

void ParallelRows(std::size_t count, std::size_t minPerBand, const Body& body)
{
    // Several bands per core: a worker woken late then takes a small band
    // or none, where with one band per core the caller, done with its half,
    // waited for the worker to do the other (a 1 MP quarter turn took up to
    // half as long again as on one core).
    constexpr std::size_t kBandsPerCore = 4;
    const std::size_t most = std::max<std::size_t>(1, count / std::max<std::size_t>(1, minPerBand));
    RunInBands(count, std::min<std::size_t>(ParallelBands() * kBandsPerCore, most), body);
}

}  // namespace platform
