#include "isolation/serving_allocation.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace isolation {
namespace {

constexpr std::chrono::milliseconds kTurn{10};

// What the allocating thread and the waiting one share.
struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    FIBITMAP* dib = nullptr;
};

}  // namespace

pixels::BitmapPtr AllocateServing(std::function<FIBITMAP*()> allocate,
                                  const std::function<bool()>& between)
{
    auto pending = std::make_shared<Pending>();
    try {
        std::thread([pending, allocate = std::move(allocate)] {
            FIBITMAP* dib = allocate();
            std::lock_guard lock(pending->mutex);
            pending->dib = dib;
            pending->finished = true;
            pending->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;  // no thread to be had: the open fails like any other
    }
    // Giving up does not end the wait: what the allocation gets is freed
    // here, before the caller goes on, so that a decode given up holds
    // nothing afterwards.
    bool goOn = true;
    std::unique_lock lock(pending->mutex);
    while (!pending->done.wait_for(lock, kTurn, [&] { return pending->finished; })) {
        lock.unlock();
        goOn = between() && goOn;
        lock.lock();
    }
    pixels::BitmapPtr dib(pending->dib);
    if (!goOn) dib.reset();
    return dib;
}

}  // namespace isolation
