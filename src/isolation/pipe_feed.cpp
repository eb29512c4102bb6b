#include "isolation/pipe_feed.h"

#include "isolation/descriptor_io.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace isolation {
namespace {

// Keeps SIGPIPE from the calling thread while it lives: a write to a pipe
// whose reader has gone then fails with EPIPE instead of ending the
// program. One raised meanwhile is taken away before the mask is restored.
class SigpipeHeld {
public:
    SigpipeHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeHeld()
    {
        if (!wasPending_) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
};

}  // namespace

bool FeedPipe(int fd, std::vector<iovec> pieces, std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    const SigpipeHeld held;
    std::span<iovec> left(pieces);
    SkipTaken(left, 0);
    while (!left.empty()) {
        const std::size_t count = std::min<std::size_t>(left.size(), IOV_MAX);
        const ssize_t put = vmsplice(fd, left.data(), count, SPLICE_F_NONBLOCK);
        if (put > 0) {
            SkipTaken(left, std::size_t(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd room{fd, POLLOUT, 0};
        poll(&room, 1, int(std::min<long long>(left.count(), INT_MAX)));
    }
    // The pipe holds references to the caller's pages, not copies: the
    // caller may change them only once the reader has taken every byte.
    for (;;) {
        int unread = 0;
        if (ioctl(fd, FIONREAD, &unread) != 0) return false;
        if (unread == 0) return true;
        pollfd gone{fd, 0, 0};
        if (poll(&gone, 1, 0) > 0 && (gone.revents & POLLERR)) return false;
        if (Clock::now() >= deadline) return false;
        // The last pipeful takes the reader a millisecond or so.
        const timespec pause{0, 100000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace isolation
