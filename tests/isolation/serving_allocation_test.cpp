// A large allocation runs beside the caller's event loop: the caller keeps
// its turns, and when it gives up at its time limit nothing of the
// allocation outlives the call.
#include "isolation/serving_allocation.h"

#include "support/process_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ServingAllocation, TurnsGoOnWhileItAllocatesAndTheResultArrives)
{
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    int turns = 0;
    const pixels::BitmapPtr dib = isolation::AllocateServing(
        [started] {
            started.wait_for(10s);
            return FreeImage_Allocate(5, 3, 24);
        },
        [&] {
            // The allocation is held back until the caller has had three turns.
            if (++turns == 3) go.set_value();
            return true;
        });
    ASSERT_TRUE(dib);
    EXPECT_EQ(FreeImage_GetWidth(dib.get()), 5u);
    EXPECT_GE(turns, 3);
}

TEST(ServingAllocation, GivingUpFreesWhatTheAllocationGotBeforeReturning)
{
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    int turns = 0;
    // 256 MiB, zero-filled by the library: plainly visible in the resident size.
    constexpr unsigned kSide = 8192;
    const long before = test_support::StatusKiB("VmRSS:");
    const pixels::BitmapPtr dib = isolation::AllocateServing(
        [released, finished] {
            released.wait_for(10s);
            FIBITMAP* allocated = FreeImage_Allocate(kSide, kSide, 32);
            *finished = true;
            return allocated;
        },
        [&] {
            // Given up at the third turn; the allocation goes on until the
            // sixth, and the caller's turns with it.
            if (++turns == 6) go.set_value();
            return turns < 3;
        });
    EXPECT_FALSE(dib);
    EXPECT_TRUE(*finished) << "returned while the allocation it gave up went on";
    EXPECT_GE(turns, 6) << "the caller was not served while the allocation finished";
#if !defined(__SANITIZE_ADDRESS__)
    // (The sanitizer's allocator keeps freed memory in quarantine.)
    EXPECT_LT(test_support::StatusKiB("VmRSS:") - before, 64 * 1024) << "the bitmap was not freed";
#else
    (void)before;
#endif
}

}  // namespace
