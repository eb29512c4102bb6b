#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <span>

namespace isolation {

// Writes all `size` bytes to `fd`, going on after interruptions and short
// writes; false when a write fails or writes nothing.
bool WriteAll(int fd, const void* data, std::size_t size);

// Drops from the front of `pieces` the `bytes` a scattered write or read
// took, moving the span past the pieces it emptied.
void SkipTaken(std::span<iovec>& pieces, std::size_t bytes);

// WriteAll for pieces gathered from several places (writev); the pieces
// are used up.
bool WriteAllParts(int fd, std::span<iovec> pieces);

// Reads exactly `size` bytes from `fd`; false when the stream ends first or
// a read fails.
bool ReadAll(int fd, void* into, std::size_t size);

}  // namespace isolation
