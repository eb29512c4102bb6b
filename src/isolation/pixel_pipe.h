#pragma once

#include "pixels/adopted_pixels.h"

#include <FreeImage.h>
#include <sys/uio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// The pixels of a large decoded image go from a waiting helper to the
// program down a pipe (decode_protocol.h) instead of inside the result
// file: the program takes them straight into the memory the image then
// keeps, while the helper is still at work, and the pixels are not written
// into a file and copied out of it again. The stream: a header, then
// `height` lines of `pitch` bytes, the picture's top line (the bitmap's
// last scan line) first, the order in which decoders make them.
namespace isolation {

// Results smaller than this go inside the result file: for them a thread
// and fresh memory cost more than the copy they save.
inline constexpr std::uint64_t kPixelPipeLeast = std::uint64_t(8) << 20;

// The helper's side.
class PixelPipeWriter {
public:
    explicit PixelPipeWriter(int fd) : fd_(fd) {}

    bool Begin(std::uint32_t height, std::uint32_t pitch);
    // `count` lines, `stride` bytes apart in decode order (negative: upwards
    // in memory), each sent whole (`pitch` bytes).
    bool Lines(const std::byte* first, std::uint32_t count, std::ptrdiff_t stride);
    // `count` rows of `rowBytes` (at most the pitch) one after the other,
    // as a decoder gives them, each made up to the pitch with zeros.
    bool Rows(const std::byte* first, std::uint32_t count, std::size_t rowBytes);

private:
    bool Send(std::vector<iovec>& parts);

    int fd_;
    std::uint32_t pitch_ = 0;
    std::vector<iovec> parts_;
    std::vector<std::byte> zeros_;
};

// Sends a whole bitmap's pixels down the pipe.
bool SendScanLines(int fd, FIBITMAP* dib);

// The program's side: receives one stream on a thread of its own, from the
// request's hand-over until the helper has sent every line, ended or been
// stopped. Nothing in the stream is trusted: the header only says where
// lines go; the result file must agree with it (Take), and no more than
// `maxBytes` of pixels are ever taken.
class PixelLanding {
public:
    PixelLanding() = default;
    ~PixelLanding();
    PixelLanding(const PixelLanding&) = delete;
    PixelLanding& operator=(const PixelLanding&) = delete;

    // Starts receiving from `fd` (the pipe's read end, taken over).
    void Start(int fd, std::uint64_t maxBytes);
    // Stops receiving and waits for the thread.
    void Stop();
    // The pixels, once stopped, when a whole stream of `height` lines of
    // `pitch` bytes arrived; empty otherwise.
    pixels::PixelMemory Take(std::uint32_t height, std::uint32_t pitch);

private:
    void Receive(std::uint64_t maxBytes);

    int fd_ = -1;
    int stop_ = -1;  // an event descriptor that wakes the thread
    std::thread thread_;
    std::uint32_t height_ = 0, pitch_ = 0;
    bool whole_ = false;
    pixels::PixelMemory memory_;
};

}  // namespace isolation
