// A freed block of pixel memory kept for the next bitmap of about its size,
// and given back to the system when nobody takes it.
#include "pixels/adopted_pixels.h"
#include "pixels/spare_block.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using pixels::SpareBlock;
using namespace std::chrono_literals;

constexpr std::size_t kMiB = std::size_t(1) << 20;

SpareBlock::Block NewBlock(std::size_t capacity)
{
    return {static_cast<std::byte*>(std::aligned_alloc(64, capacity)), capacity};
}

TEST(SpareBlock, GoesToTheNextBitmapOfAboutItsSize)
{
    const struct {
        std::size_t kept;
        std::size_t asked;
        bool taken;
    } cases[] = {
        {4 * kMiB, 4 * kMiB, true},              // the same size
        {4 * kMiB, 2 * kMiB + 1, true},          // smaller, but more than half
        {4 * kMiB, 2 * kMiB, false},             // half: too much held for it
        {4 * kMiB, 4 * kMiB + 1, false},         // larger
        {SpareBlock::kLeast - 64, 4096, false},  // small blocks are not kept at all
        {SpareBlock::kLeast - 64, SpareBlock::kLeast - 64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kept << " kept, " << c.asked << " asked");
        SpareBlock spare(1h);
        const SpareBlock::Block kept = NewBlock(c.kept);
        ASSERT_TRUE(kept.data);
        spare.Keep(kept);
        const SpareBlock::Block taken = spare.Take(c.asked);
        EXPECT_EQ(taken.data, c.taken ? kept.data : nullptr);
        if (taken.data) {
            EXPECT_EQ(taken.capacity, c.kept);
            // Taken once only.
            EXPECT_FALSE(spare.Take(c.asked).data);
            std::free(taken.data);
        }
    }
}

TEST(SpareBlock, KeepsOnlyTheBlockFreedLast)
{
    SpareBlock spare(1h);
    const SpareBlock::Block older = NewBlock(4 * kMiB);
    const SpareBlock::Block newer = NewBlock(4 * kMiB);
    spare.Keep(older);
    spare.Keep(newer);
    const SpareBlock::Block taken = spare.Take(4 * kMiB);
    EXPECT_EQ(taken.data, newer.data);
    EXPECT_FALSE(spare.Take(4 * kMiB).data);
    std::free(taken.data);
}

// An idle program holds no block: one nobody takes goes after its lifetime.
// (The sanitizers' leak check sees whether it was freed.)
TEST(SpareBlock, ABlockNobodyTakesIsFreedAfterItsLifetime)
{
    SpareBlock spare(20ms);
    spare.Keep(NewBlock(2 * kMiB));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(spare.Take(2 * kMiB).data);
    // Kept again after that, a block is kept for its lifetime anew.
    const SpareBlock::Block again = NewBlock(2 * kMiB);
    spare.Keep(again);
    const SpareBlock::Block taken = spare.Take(2 * kMiB);
    EXPECT_EQ(taken.data, again.data);
    std::free(taken.data);
}

TEST(SpareBlock, ReleasedAtOnceWhenAsked)
{
    SpareBlock spare(1h);
    spare.Keep(NewBlock(2 * kMiB));
    spare.Release();
    EXPECT_FALSE(spare.Take(2 * kMiB).data);
}

// What the commands do: free an image, make one of the same size.
TEST(SpareBlock, TheNextImageOfTheSizeGetsTheMemoryOfTheOneFreed)
{
    constexpr std::size_t kBytes = 3 * kMiB + 1000;
    std::byte* first = nullptr;
    {
        const pixels::PixelMemory memory(kBytes, pixels::PixelMemory::Kind::kHeap);
        ASSERT_TRUE(memory);
        first = memory.data();
    }
    {
        const pixels::PixelMemory next(kBytes, pixels::PixelMemory::Kind::kHeap);
        EXPECT_EQ(next.data(), first);
        EXPECT_EQ(next.size(), kBytes);
    }
    // A much smaller one does not hold it: it stays kept for the next.
    const pixels::PixelMemory small(kBytes / 3, pixels::PixelMemory::Kind::kHeap);
    EXPECT_NE(small.data(), first);
    const pixels::PixelMemory again(kBytes, pixels::PixelMemory::Kind::kHeap);
    EXPECT_EQ(again.data(), first);
}

}  // namespace
