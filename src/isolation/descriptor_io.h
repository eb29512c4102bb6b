#pragma once

#include <cstddef>

namespace isolation {

// Writes all `size` bytes to `fd`, going on after interruptions and short
// writes; false when a write fails or writes nothing.
bool WriteAll(int fd, const void* data, std::size_t size);

// Reads exactly `size` bytes from `fd`; false when the stream ends first or
// a read fails.
bool ReadAll(int fd, void* into, std::size_t size);

}  // namespace isolation
