#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Uninitialised scratch memory for an intermediate image of many megabytes.
// Its first touch costs a page fault per 4 KiB page, as much as computing the
// pixels; the buffer asks the kernel for 2 MiB pages instead, where the
// system allows them on request. Empty (data() null) when out of memory.
class LargeBuffer {
public:
    explicit LargeBuffer(std::size_t bytes);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    std::uint8_t* data() const { return data_; }

private:
    std::uint8_t* data_ = nullptr;
};

}  // namespace platform
