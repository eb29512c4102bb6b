#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace pixels {

// One freed block of pixel memory kept for a while for the next bitmap of
// about its size. Commands make a new image and free the one before, mostly
// of the same size; new memory costs a page fault per page (on virtual
// machines more than the pixels written to it: a 24 MP turn spent two thirds
// of its time in them), memory kept does not. A block nobody takes within
// `lifetime` is freed, so an idle program holds none. Thread-safe.
class SpareBlock {
public:
    struct Block {
        std::byte* data = nullptr;
        std::size_t capacity = 0;
    };

    explicit SpareBlock(std::chrono::milliseconds lifetime);
    // Frees the block kept, if any.
    ~SpareBlock();
    SpareBlock(const SpareBlock&) = delete;
    SpareBlock& operator=(const SpareBlock&) = delete;

    // The block kept, when it holds `bytes` and is less than twice as large
    // (no small image keeps a large block); otherwise an empty one.
    Block Take(std::size_t bytes);

    // Keeps `block` (from std::aligned_alloc) instead of the one kept before,
    // which is freed. Blocks below kLeast are freed at once: the heap
    // keeps those itself.
    void Keep(Block block);

    // Frees the block kept, if any, now.
    void Release();

    // The shared one, with a lifetime of a few seconds.
    static SpareBlock& Shared();

    static constexpr std::size_t kLeast = std::size_t(1) << 20;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace pixels
