#include "isolation/waiting_helper.h"

#include "isolation/decode_protocol.h"
#include "isolation/helper_report.h"
#include "isolation/launch_helper.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace isolation {

namespace {

void Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

WaitingHelper::~WaitingHelper()
{
    End();
}

bool WaitingHelper::Start(const std::string& path, std::uint64_t pixelBound, unsigned cpuSeconds)
{
    End();
    // Datagrams keep a request in one piece, and the descriptor with it.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    socket_ = ends[0];
    output_ = memfd_create("dipbench-decoded", MFD_CLOEXEC);
    // Without a pipe the pixels come inside the result file, as from the
    // other forms.
    int pipeEnds[2] = {-1, -1};
    if (pipe2(pipeEnds, O_CLOEXEC) == 0) {
        pixels_ = pipeEnds[0];
        // A megabyte in flight keeps both sides busy; the system may allow less.
        fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    }
    pid_ = output_ < 0
               ? -1
               : LaunchHelper(path, ends[1], output_,
                              {kWaitMode, std::to_string(pixelBound), std::to_string(cpuSeconds)},
                              pipeEnds[1]);
    const int error = errno;
    ::close(ends[1]);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    if (pid_ < 0) End();
    errno = error;
    return pid_ >= 0;
}

WaitingHelper::Handed WaitingHelper::Hand(const DecodeRequest& request, int inputFd,
                                          std::chrono::milliseconds handshake,
                                          const std::function<void()>& between)
{
    if (pid_ < 0) return {};
    int status = 0;
    // Ended while it waited: not worth a request. One killed a moment ago
    // may not show as ended yet; it never acknowledges.
    const bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
    if (ended) pid_ = -1;
    if (ended || !SendDecodeRequest(socket_, request, inputFd) ||
        !AwaitAcknowledgement(socket_, handshake, between)) {
        End();
        return {};
    }
    return {std::exchange(pid_, -1), std::exchange(output_, -1), std::exchange(socket_, -1),
            std::exchange(pixels_, -1)};
}

void WaitingHelper::End()
{
    for (int* fd : {&socket_, &output_, &pixels_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (pid_ < 0) return;
    kill(pid_, SIGKILL);
    Reap(pid_);
    pid_ = -1;
}

}  // namespace isolation
