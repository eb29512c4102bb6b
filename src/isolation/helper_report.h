#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace isolation {

// What a helper tells the program while it works, one datagram each on its
// report socket (decode_protocol.h). Nothing in a report is trusted: an
// acknowledgement only shows the helper is alive, and an announced size
// only lets the program wait longer, up to a limit of its own; neither
// makes it allocate anything.
struct HelperReport {
    enum Kind : char {
        kReceived = 'R',   // a waiting helper got its request and starts on it
        kHeader = 'H',     // the image's header announces `bytes` of pixels
        kDelivered = 'D',  // the decoded image is written whole, `bytes` long
                           // (0: the whole result file); the helper ends,
                           // or after kPixelsAt waits for the program
        kPixelsAt = 'P',   // the pixels the result leaves out are at the
                           // address `bytes` in the helper's memory (see
                           // ReadHelperPixels)
    };
    Kind kind = kReceived;
    std::uint64_t bytes = 0;
};

// What the program answers a helper that kept its pixels in its memory
// and could not be read there: write them into the result file after all.
inline constexpr char kPixelsIntoFile = 'W';

// Sends one report over a connected datagram socket with a plain write(),
// which the sandbox allows. False when it could not be sent (nobody
// listens any more, or there is no report socket).
bool SendReport(int socket, const HelperReport& report);

// Reads the next report waiting on the socket without blocking: nullopt
// when none waits, and for anything that is not a well-formed report
// (which is read and dropped). `closed` is set when the other end has gone.
std::optional<HelperReport> TakeReport(int socket, bool& closed);

// Waits up to `patience` for a helper to acknowledge its request, calling
// `between` every few milliseconds meanwhile. False when it ended, said
// something else or kept silent.
bool AwaitAcknowledgement(int socket, std::chrono::milliseconds patience,
                          const std::function<void()>& between);

}  // namespace isolation
