#include "pixels/spare_block.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DIPBENCH_POISON(data, size) ASAN_POISON_MEMORY_REGION(data, size)
#define DIPBENCH_UNPOISON(data, size) ASAN_UNPOISON_MEMORY_REGION(data, size)
#else
#define DIPBENCH_POISON(data, size) ((void)(data), (void)(size))
#define DIPBENCH_UNPOISON(data, size) ((void)(data), (void)(size))
#endif

namespace pixels {

namespace {

using Clock = std::chrono::steady_clock;

// A block kept stays poisoned for the address sanitizer, so that a bitmap
// used after it was freed is still reported.
void Free(SpareBlock::Block block)
{
    if (!block.data) return;
    DIPBENCH_UNPOISON(block.data, block.capacity);
    std::free(block.data);
}

}  // namespace

struct SpareBlock::State {
    explicit State(std::chrono::milliseconds lifetime) : lifetime(lifetime) {}

    // Frees the block once it has been kept for `lifetime`; started with
    // the first block kept.
    void Reap()
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!stopping) {
            if (!kept.data) {
                changed.wait(guard);
            } else if (Clock::now() >= deadline) {
                Block old = std::exchange(kept, Block{});
                guard.unlock();
                Free(old);
                guard.lock();
            } else {
                changed.wait_until(guard, deadline);
            }
        }
    }

    const std::chrono::milliseconds lifetime;
    std::mutex lock;
    std::condition_variable changed;
    Block kept;
    Clock::time_point deadline;
    bool stopping = false;
    std::thread reaper;
};

SpareBlock::SpareBlock(std::chrono::milliseconds lifetime) : state_(std::make_shared<State>(lifetime)) {}

SpareBlock::~SpareBlock()
{
    {
        const std::lock_guard<std::mutex> guard(state_->lock);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    if (state_->reaper.joinable()) state_->reaper.join();
    Free(state_->kept);
}

SpareBlock::Block SpareBlock::Take(std::size_t bytes)
{
    const std::lock_guard<std::mutex> guard(state_->lock);
    Block& kept = state_->kept;
    if (!kept.data || kept.capacity < bytes || kept.capacity / 2 >= bytes) return {};
    DIPBENCH_UNPOISON(kept.data, kept.capacity);
    return std::exchange(kept, Block{});
}

void SpareBlock::Keep(Block block)
{
    if (block.capacity < kLeast) return Free(block);
    Block old;
    {
        const std::lock_guard<std::mutex> guard(state_->lock);
        if (!state_->reaper.joinable()) {
            try {
                state_->reaper = std::thread([state = state_] { state->Reap(); });
            } catch (const std::system_error&) {
                // Without a thread to free it in time, nothing is kept.
                return Free(block);
            }
        }
        DIPBENCH_POISON(block.data, block.capacity);
        old = std::exchange(state_->kept, block);
        state_->deadline = Clock::now() + state_->lifetime;
    }
    state_->changed.notify_all();
    Free(old);
}

void SpareBlock::Release()
{
    Block old;
    {
        const std::lock_guard<std::mutex> guard(state_->lock);
        old = std::exchange(state_->kept, Block{});
    }
    Free(old);
}

SpareBlock& SpareBlock::Shared()
{
    // Long enough for the next command of a user at work; never destroyed,
    // as bitmaps may still be freed while static objects are.
    static SpareBlock* const shared = new SpareBlock(std::chrono::seconds(10));
    return *shared;
}

}  // namespace pixels
