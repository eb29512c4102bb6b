#include "isolation/serving_allocation.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace isolation {
namespace {

constexpr std::chrono::milliseconds kTurn{10};

// What the allocating thread and the waiting one share; whoever is last
// frees it.
struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    FIBITMAP* dib = nullptr;
};

}  // namespace

pixels::BitmapPtr AllocateServing(std::function<FIBITMAP*()> allocate,
                                  const std::function<bool()>& between)
{
    auto pending = std::make_shared<Pending>();
    try {
        std::thread([pending, allocate = std::move(allocate)] {
            pixels::BitmapPtr dib(allocate());
            std::lock_guard lock(pending->mutex);
            // Nobody takes it any more: it goes with this thread.
            if (pending->abandoned) return;
            pending->dib = dib.release();
            pending->finished = true;
            pending->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;  // no thread to be had: the open fails like any other
    }
    std::unique_lock lock(pending->mutex);
    while (!pending->done.wait_for(lock, kTurn, [&] { return pending->finished; })) {
        lock.unlock();
        const bool goOn = between();
        lock.lock();
        if (!goOn && !pending->finished) {
            pending->abandoned = true;
            return nullptr;
        }
    }
    return pixels::BitmapPtr(pending->dib);
}

}  // namespace isolation
