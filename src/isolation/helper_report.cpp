/*
 * Carries helper reports as fixed-size datagrams: one kind byte followed by the 64-bit `bytes` in
 * native byte order. SendReport writes one report. TakeReport drains waiting reports without
 * blocking and drops malformed ones. AwaitAcknowledgement polls in short slices, running a
 * callback between them, and judges the first report it finds.
 */
#include "isolation/helper_report.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace isolation {
namespace {

// 1 + 8 = 9 bytes. The memcpy calls on both sides use the same byte order.
constexpr std::size_t kReportSize = 1 + sizeof(std::uint64_t);
// Each poll is capped at this slice, so `between` runs at least this often while waiting.
constexpr std::chrono::milliseconds kSlice{10};

}  // namespace

bool SendReport(int socket, const HelperReport& report)
{
    if (socket < 0) return false;
    std::array<char, kReportSize> bytes{};
    bytes[0] = char(report.kind);
    std::memcpy(bytes.data() + 1, &report.bytes, sizeof report.bytes);
    ssize_t sent;
    do {
        sent = ::write(socket, bytes.data(), bytes.size());
    } while (sent < 0 && errno == EINTR);
    // A short write counts as failure, just like an error.
    return sent == ssize_t(bytes.size());
}

std::optional<HelperReport> TakeReport(int socket, bool& closed)
{
    // One byte more than a report, so that a longer datagram shows.
    std::array<char, kReportSize + 1> bytes{};
    for (;;) {
        const ssize_t got = recv(socket, bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // EAGAIN or EWOULDBLOCK only means nothing is waiting; any other error is taken as the
            // other end gone.
            closed = errno != EAGAIN && errno != EWOULDBLOCK;
            return std::nullopt;
        }
        if (got == 0) {
            closed = true;
            return std::nullopt;
        }
        const char kind = bytes[0];
        // The buffer holds 10 bytes. A longer datagram therefore reads as 10 and is dropped, as is
        // one with an unknown kind, and the loop moves on to the next datagram.
        if (got != ssize_t(kReportSize) ||
            (kind != HelperReport::kReceived && kind != HelperReport::kHeader &&
             kind != HelperReport::kDelivered && kind != HelperReport::kPixelsAt))
            continue;
        HelperReport report;
        report.kind = HelperReport::Kind(kind);
        std::memcpy(&report.bytes, bytes.data() + 1, sizeof report.bytes);
        return report;
    }
}

bool AwaitAcknowledgement(int socket, std::chrono::milliseconds patience,
                          const std::function<void()>& between)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd wait{socket, POLLIN, 0};
        // The wait is clamped: with 25 ms left, poll waits 10 ms; once past the end, it waits 0.
        poll(&wait, 1, int(std::clamp(left, std::chrono::milliseconds(0), kSlice).count()));
        // Any event, including a hang-up, ends the wait. Only a kReceived report taken first
        // counts as an acknowledgement.
        if (wait.revents) {
            bool closed = false;
            const std::optional<HelperReport> report = TakeReport(socket, closed);
            return report && report->kind == HelperReport::kReceived;
        }
        // The timeout is checked after each poll, so a report arriving in the last slice is still
        // seen.
        if (Clock::now() >= end) return false;
        if (between) between();
    }
}

}  // namespace isolation
