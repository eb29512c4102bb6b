/*
 * Loops over read, write and writev until every byte is moved, retrying interrupted calls and
 * treating a zero return as failure. SkipTaken advances an iovec span past what a writev consumed.
 */
#include "isolation/descriptor_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace isolation {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, at, size);
        if (put < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure, so the loop cannot spin forever.
        if (put <= 0) return false;
        at += put;
        size -= std::size_t(put);
    }
    return true;
}

void SkipTaken(std::span<iovec>& pieces, std::size_t bytes)
{
    // With pieces of 10 and 20 bytes and 15 taken, the first is dropped and the second starts 5
    // bytes in, 15 long.
    while (!pieces.empty() && bytes >= pieces.front().iov_len) {
        bytes -= pieces.front().iov_len;
        pieces = pieces.subspan(1);
    }
    if (!pieces.empty()) {
        pieces.front().iov_base = static_cast<char*>(pieces.front().iov_base) + bytes;
        pieces.front().iov_len -= bytes;
    }
}

bool WriteAllParts(int fd, std::span<iovec> pieces)
{
    // Drops leading empty pieces, so an all-empty span ends the loop at once instead of writing
    // zero bytes, which counts as failure.
    SkipTaken(pieces, 0);
    while (!pieces.empty()) {
        const ssize_t put =
            ::writev(fd, pieces.data(), int(std::min<std::size_t>(pieces.size(), IOV_MAX)));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        SkipTaken(pieces, std::size_t(put));
    }
    return true;
}

bool ReadAll(int fd, void* into, std::size_t size)
{
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::read(fd, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= std::size_t(got);
    }
    return true;
}

}  // namespace isolation
