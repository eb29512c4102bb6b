#pragma once

#include "isolation/decode_request.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace isolation {

// A helper started ahead of time in the wait form (decode_protocol.h): set
// up and sandboxed before it is needed, so an open does not wait for a
// process to start, load its libraries and enter the sandbox. It is given
// its output memory file at the start, to make room in ahead. Each serves
// one request; the next open wants a fresh one.
class WaitingHelper {
public:
    WaitingHelper() = default;
    ~WaitingHelper();
    WaitingHelper(const WaitingHelper&) = delete;
    WaitingHelper& operator=(const WaitingHelper&) = delete;

    // Starts one (ending any still waiting). False when it cannot be started,
    // with errno set to the system's reason.
    bool Start(const std::string& path, std::uint64_t pixelBound, unsigned cpuSeconds);
    bool Waiting() const { return pid_ >= 0; }
    pid_t Pid() const { return pid_; }

    // What a helper handed a request leaves to the caller: its process, to
    // wait for and reap, the memory file it writes its result to, the
    // socket on which it reports (helper_report.h) and the read end of its
    // pixel pipe (pixel_pipe.h; -1 when none could be made).
    struct Handed {
        pid_t pid = -1;
        int outputFd = -1;
        int reportFd = -1;
        int pixelFd = -1;
    };

    // Hands it the request with the input's descriptor and waits up to
    // `handshake` for it to acknowledge, calling `between` meanwhile; from
    // then on this holds no helper. Nothing handed (pid -1) when none is
    // waiting, or it ended or stopped answering (killed or stopped from
    // outside, say): it is then ended and reaped, before it read anything.
    Handed Hand(const DecodeRequest& request, int inputFd, std::chrono::milliseconds handshake,
                const std::function<void()>& between = {});

private:
    void End();

    pid_t pid_ = -1;
    int socket_ = -1;
    int output_ = -1;
    int pixels_ = -1;
};

}  // namespace isolation
