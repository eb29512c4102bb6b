#include "pixels/adopted_pixels.h"
#include "pixels/spare_block.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace pixels {

namespace {

// The decoding helper frees its blocks at once: it decodes one image and
// ends, and its sandbox lets it start no thread to free a block kept.
#ifdef DIPBENCH_NO_SPARE_BLOCKS
constexpr bool kKeepSpareBlocks = false;
#else
constexpr bool kKeepSpareBlocks = true;
#endif

// Bitmaps are freed on the GUI thread and, for intermediate results, on
// band workers; a lock is cheap beside freeing megabytes.
struct Adopted {
    std::mutex lock;
    std::map<FIBITMAP*, PixelMemory> memory;
    // Most bitmaps have none: freeing them skips the lock.
    std::atomic<std::size_t> count{0};
};

Adopted& Registry()
{
    // Never destroyed: bitmaps may still be freed while statics are.
    static Adopted* const adopted = new Adopted;
    return *adopted;
}

}  // namespace

PixelMemory::PixelMemory(std::size_t bytes, Kind kind) : kind_(kind)
{
    if (bytes == 0) return;
    if (kind == Kind::kHeap) {
        if constexpr (kKeepSpareBlocks) {
            if (const SpareBlock::Block spare = SpareBlock::Shared().Take(bytes); spare.data) {
                data_ = spare.data;
                size_ = bytes;
                capacity_ = spare.capacity;
                return;
            }
        }
        // Aligned as the library aligns its pixels, and more.
        constexpr std::size_t kAlignment = 64;
        const std::size_t capacity = (bytes + kAlignment - 1) / kAlignment * kAlignment;
        data_ = static_cast<std::byte*>(std::aligned_alloc(kAlignment, capacity));
        if constexpr (kKeepSpareBlocks) {
            if (!data_) {
                // Memory merely kept must not make an image fail.
                SpareBlock::Shared().Release();
                data_ = static_cast<std::byte*>(std::aligned_alloc(kAlignment, capacity));
            }
        }
        if (data_) {
            size_ = bytes;
            capacity_ = capacity;
        }
        return;
    }
    void* mapped =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return;
    // Only a hint: on virtual machines each 4 KiB page's first touch costs
    // microseconds, more than the pixels written to it.
    madvise(mapped, bytes, MADV_HUGEPAGE);
    data_ = static_cast<std::byte*>(mapped);
    size_ = bytes;
    capacity_ = bytes;
}

PixelMemory::~PixelMemory()
{
    Free();
}

PixelMemory::PixelMemory(PixelMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      kind_(other.kind_)
{
}

PixelMemory& PixelMemory::operator=(PixelMemory&& other) noexcept
{
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        kind_ = other.kind_;
    }
    return *this;
}

void PixelMemory::Free()
{
    if (data_ && kind_ == Kind::kHeap) {
        if constexpr (kKeepSpareBlocks)
            SpareBlock::Shared().Keep({data_, capacity_});
        else
            std::free(data_);
    } else if (data_) {
        munmap(data_, capacity_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

void AdoptPixels(FIBITMAP* dib, PixelMemory memory)
{
    Adopted& adopted = Registry();
    const std::lock_guard<std::mutex> guard(adopted.lock);
    adopted.memory[dib] = std::move(memory);
    adopted.count = adopted.memory.size();
}

bool HasAdoptedPixels(FIBITMAP* dib)
{
    Adopted& adopted = Registry();
    const std::lock_guard<std::mutex> guard(adopted.lock);
    return adopted.memory.count(dib) != 0;
}

void UnloadBitmap(FIBITMAP* dib)
{
    if (!dib) return;
    // Taken out before the header goes: once it has, another thread's new
    // bitmap may come to the same address.
    PixelMemory freed;
    Adopted& adopted = Registry();
    if (adopted.count != 0) {
        const std::lock_guard<std::mutex> guard(adopted.lock);
        if (const auto found = adopted.memory.find(dib); found != adopted.memory.end()) {
            freed = std::move(found->second);
            adopted.memory.erase(found);
            adopted.count = adopted.memory.size();
        }
    }
    FreeImage_Unload(dib);
}

}  // namespace pixels
