// A large allocation runs beside the caller's event loop: the caller keeps
// its turns and can give up at its time limit without waiting for it.
#include "isolation/serving_allocation.h"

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

TEST(ServingAllocation, GivingUpDoesNotWaitForTheAllocation)
{
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    int turns = 0;
    const pixels::BitmapPtr dib = isolation::AllocateServing(
        [released, finished] {
            released.wait_for(10s);
            FIBITMAP* allocated = FreeImage_Allocate(5, 3, 24);
            *finished = true;
            return allocated;
        },
        [&] { return ++turns < 3; });
    EXPECT_FALSE(dib);
    EXPECT_EQ(turns, 3);
    EXPECT_FALSE(*finished) << "the caller waited for the allocation it gave up";
    go.set_value();
    // Let the abandoned allocation finish and free its bitmap before the
    // program's leak check runs.
    while (!*finished) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
}

}  // namespace
