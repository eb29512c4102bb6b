/*
 * Reads the helper's result stream with pread. Small fields go into heap stretches held by in_,
 * and the pointers returned into them last as long as the reader. pixels() only notes where the
 * pixel bytes lie, and copy() fetches them later in pieces. Every read advances left_ through
 * skip(), and the first failure clears ok_ for good, so later reads give null, zero or empty.
 */
#include "isolation/wire_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace isolation {

namespace {

// The small fields are read a stretch at a time, so that a record of many
// tags costs a few reads; what a stretch takes of the pixels after them is
// never used.
constexpr std::uint64_t kStretch = std::uint64_t(16) << 10;

// Loops over short reads and retries on EINTR; an error or end of file returns false, so a stream
// cut short fails the read.
bool PreadAll(int fd, void* data, std::size_t size, off_t offset)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

WireReader::WireReader(int fd, std::uint64_t size, bool releaseBehind)
    : left_(size), size_(size), fd_(fd), releaseBehind_(releaseBehind)
{
}

const std::byte* WireReader::take(std::uint64_t size)
{
    const std::uint64_t at = offset();
    if (!skip(size)) return nullptr;
    // Served from the last stretch when it holds all of [at, at + size); offsets only grow, so at
    // is never below inStart_.
    if (!in_.empty() && at + size <= inEnd_) return in_.back().get() + (at - inStart_);
    // A stretch of its own, starting with what of it was read already.
    const std::uint64_t length = std::min(size_ - at, std::max(size, kStretch));
    auto& stretch = in_.emplace_back(new (std::nothrow) std::byte[std::size_t(length)]);
    // Bytes from at to inEnd_ lie in the previous stretch; copying them keeps the new one
    // contiguous from at, e.g. at 16380 with inEnd_ 16384 keeps 4.
    const std::uint64_t kept = at < inEnd_ ? inEnd_ - at : 0;
    if (!stretch) return fail(), nullptr;
    if (kept) std::memcpy(stretch.get(), in_[in_.size() - 2].get() + (at - inStart_), kept);
    if (!PreadAll(fd_, stretch.get() + kept, std::size_t(length - kept), off_t(at + kept)))
        return fail(), nullptr;
    inStart_ = at;
    inEnd_ = at + length;
    return stretch.get();
}

std::uint32_t WireReader::u32()
{
    std::uint32_t value = 0;
    if (const std::byte* p = take(sizeof value)) std::memcpy(&value, p, sizeof value);
    return value;
}

bool WireReader::text(std::string& value)
{
    const std::uint32_t length = u32();
    if (length == kNoText) return false;
    const std::byte* p = take(length);
    value.assign(reinterpret_cast<const char*>(p), p ? length : 0);
    return ok_;
}

std::span<const std::byte> WireReader::span(std::uint64_t size)
{
    const std::byte* start = take(size);
    return start ? std::span<const std::byte>(start, std::size_t(size)) : std::span<const std::byte>();
}

StreamPart WireReader::pixels(std::uint64_t size)
{
    const std::uint64_t at = offset();
    return skip(size) ? StreamPart{at, size} : StreamPart{};
}

bool WireReader::copy(StreamPart part, std::byte* destination, const CopyProgress& between) const
{
    std::uint64_t done = 0;
    while (done < part.size) {
        const std::uint64_t piece = std::min<std::uint64_t>(kPiece, part.size - done);
        if (!PreadAll(fd_, destination + done, std::size_t(piece), off_t(part.offset + done)))
            return false;
        done += piece;
        // Only pages wholly copied so far are dropped; partial pages at the ends stay.
        if (releaseBehind_) release(part.offset, part.offset + done);
        if (done < part.size && between && !between()) return false;
    }
    return true;
}

bool WireReader::skip(std::uint64_t size)
{
    if (!ok_ || size > left_) return fail();
    left_ -= size;
    return true;
}

bool WireReader::fail()
{
    ok_ = false;
    return false;
}

void WireReader::release(std::uint64_t from, std::uint64_t to) const
{
    const std::uint64_t page = std::uint64_t(sysconf(_SC_PAGESIZE));
    // Rounds inward: with 4096-byte pages, from 100 to 10000 punches only 4096 to 8192.
    const std::uint64_t begin = (from + page - 1) / page * page;
    const std::uint64_t end = to / page * page;
    if (end > begin)
        fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(begin), off_t(end - begin));
}

}  // namespace isolation
