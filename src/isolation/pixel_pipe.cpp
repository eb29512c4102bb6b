/*
 * Moves a bitmap's pixels through a pipe as a header followed by fixed-pitch lines.
 * PixelPipeWriter::Begin sends the header and records the pitch that Lines and Rows then use;
 * those two gather line pointers into iovec batches for WriteAllParts. PixelLanding::Start runs
 * Receive on its own thread, which checks the header, allocates the whole image and reads each
 * line into its place. Stop wakes and joins that thread, and only after that can Take hand the
 * memory out.
 */
#include "isolation/pixel_pipe.h"

#include "isolation/descriptor_io.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <vector>

namespace isolation {

namespace {

constexpr std::uint32_t kPipeMagic = 0x50585044;  // "DPXP"

// Sent as raw bytes in the sender's own layout; Receive drops the stream on a wrong magic, a
// nonzero reserved word, or a zero height or pitch.
struct Header {
    std::uint32_t magic = kPipeMagic;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;
    std::uint32_t reserved = 0;
};

// The lines of one writev() or readv(): enough to keep calls few, within
// the system's limit on pieces.
constexpr std::size_t kLinesAtOnce = std::min<std::size_t>(IOV_MAX, 256);

}  // namespace

bool PixelPipeWriter::Begin(std::uint32_t height, std::uint32_t pitch)
{
    Header header;
    header.height = height;
    header.pitch = pitch;
    // Lines and Rows size every line from this, so Begin must come first.
    pitch_ = pitch;
    iovec part{&header, sizeof header};
    return WriteAllParts(fd_, std::span<iovec>(&part, 1));
}

bool PixelPipeWriter::Lines(const std::byte* first, std::uint32_t count, std::ptrdiff_t stride)
{
    parts_.clear();
    for (std::uint32_t line = 0; line < count; ++line) {
        parts_.push_back({const_cast<std::byte*>(first + std::ptrdiff_t(line) * stride), pitch_});
        // Full batches go out as they fill; Send empties parts_ again.
        if (parts_.size() == kLinesAtOnce && !Send(parts_)) return false;
    }
    return Send(parts_);
}

bool PixelPipeWriter::Rows(const std::byte* first, std::uint32_t count, std::size_t rowBytes)
{
    if (rowBytes > pitch_) return false;
    // Each row borrows the same zero buffer for its padding: rows of 3000 bytes at pitch 3008 each
    // get one extra 8-byte part.
    zeros_.resize(pitch_ - rowBytes);
    parts_.clear();
    for (std::uint32_t row = 0; row < count; ++row) {
        parts_.push_back({const_cast<std::byte*>(first + row * rowBytes), rowBytes});
        if (!zeros_.empty()) parts_.push_back({zeros_.data(), zeros_.size()});
        // A row adds up to two parts, so flushing here keeps every batch within kLinesAtOnce.
        if (parts_.size() + 2 > kLinesAtOnce && !Send(parts_)) return false;
    }
    return Send(parts_);
}

bool PixelPipeWriter::Send(std::vector<iovec>& parts)
{
    const bool sent = WriteAllParts(fd_, parts);
    parts.clear();
    return sent;
}

bool SendScanLines(int fd, FIBITMAP* dib)
{
    const unsigned height = FreeImage_GetHeight(dib);
    const unsigned pitch = FreeImage_GetPitch(dib);
    if (!FreeImage_HasPixels(dib) || height == 0) return false;
    PixelPipeWriter out(fd);
    return out.Begin(height, pitch) &&
           out.Lines(reinterpret_cast<const std::byte*>(FreeImage_GetScanLine(dib, int(height) - 1)),
                     height, -std::ptrdiff_t(pitch));
}

PixelLanding::~PixelLanding()
{
    Stop();
}

void PixelLanding::Start(int fd, std::uint64_t maxBytes)
{
    Stop();
    fd_ = fd;
    // The eventfd lets Stop wake a poll that otherwise waits without timeout; the Stop above ends
    // any earlier stream first.
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    whole_ = false;
    memory_ = {};
    if (fd_ < 0 || stop_ < 0) return;
    try {
        thread_ = std::thread([this, maxBytes] { Receive(maxBytes); });
    } catch (const std::system_error&) {
        // No stream then: a helper's pixels find no reader and it fails.
    }
}

void PixelLanding::Stop()
{
    if (stop_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&fd_, &stop_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

pixels::PixelMemory PixelLanding::Take(std::uint32_t height, std::uint32_t pitch)
{
    // A joinable thread may still write memory_; the header's dimensions must also match what the
    // result file says.
    if (thread_.joinable() || !whole_ || height != height_ || pitch != pitch_) return {};
    whole_ = false;
    return std::move(memory_);
}

void PixelLanding::Receive(std::uint64_t maxBytes)
{
    // Reads into `parts` until they are full; false on the end of the
    // stream, an error or a stop.
    const auto fill = [this](std::span<iovec> parts) {
        while (!parts.empty()) {
            pollfd wait[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (poll(wait, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            // Lines already sent are taken even after a stop: a helper
            // that delivered its record has sent them all, the last ones
            // perhaps still in the pipe.
            if (!(wait[0].revents & POLLIN)) return false;
            const ssize_t n = readv(fd_, parts.data(), int(parts.size()));
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return false;
            SkipTaken(parts, std::size_t(n));
        }
        return true;
    };
    Header header;
    iovec headerPart{&header, sizeof header};
    if (!fill(std::span<iovec>(&headerPart, 1)) || header.magic != kPipeMagic || header.reserved != 0 ||
        header.height == 0 || header.pitch == 0)
        return;
    const std::uint64_t bytes = std::uint64_t(header.height) * header.pitch;
    if (bytes > maxBytes) return;
    pixels::PixelMemory memory(bytes);
    if (!memory) return;
    // Line k of the stream is the bitmap's scan line height - 1 - k.
    std::vector<iovec> parts;
    for (std::uint32_t line = 0; line < header.height;) {
        parts.clear();
        for (; line < header.height && parts.size() < kLinesAtOnce; ++line)
            parts.push_back(
                {memory.data() + std::uint64_t(header.height - 1 - line) * header.pitch, header.pitch});
        if (!fill(parts)) return;
    }
    // Set only after every line arrived; the join in Stop makes these visible to Take.
    height_ = header.height;
    pitch_ = header.pitch;
    memory_ = std::move(memory);
    whole_ = true;
}

}  // namespace isolation
