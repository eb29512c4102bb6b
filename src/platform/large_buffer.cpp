#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

LargeBuffer::LargeBuffer(std::size_t bytes)
{
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    data_ = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded == 0 ? kHugePage : rounded));
    // Only a hint: without it the buffer works the same, just slower to touch.
    if (data_) madvise(data_, rounded, MADV_HUGEPAGE);
}

LargeBuffer::~LargeBuffer() { std::free(data_); }

}  // namespace platform
