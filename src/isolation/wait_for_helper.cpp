/*
 * Waits for a helper process to end while the caller keeps serving events. A pidfd, or waitpid
 * polling where none can be opened, is checked in slices of at most ten milliseconds, and a report
 * socket is read through a callback. Once the deadline passes, the process is killed and reaped.
 * The simple form is the report form without a socket, true only on a normal end.
 */
#include "isolation/wait_for_helper.h"

#include "isolation/descriptor.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

namespace isolation {
namespace {

// How often the wait hook runs while the helper works.
constexpr std::chrono::milliseconds kWaitSlice{10};

bool Reaped(pid_t pid, int& waitStatus)
{
    int result;
    do {
        // Blocks until the child is reaped, retrying after signals; false when waitpid fails
        // otherwise.
        result = waitpid(pid, &waitStatus, 0);
    } while (result < 0 && errno == EINTR);
    return result == pid;
}

}  // namespace

bool WaitForHelper(pid_t pid, int& waitStatus, std::chrono::steady_clock::time_point deadline,
                   const std::function<void()>& hook)
{
    return WaitForHelper(pid, waitStatus, deadline, hook, -1, {}) == WaitEnd::kEnded;
}

WaitEnd WaitForHelper(pid_t pid, int& waitStatus, std::chrono::steady_clock::time_point& deadline,
                      const std::function<void()>& hook, int reports,
                      const std::function<Heard()>& heard)
{
    using Clock = std::chrono::steady_clock;
    Descriptor exitNotice(int(syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The time left, clamped to 0 to 10 ms, so a passed deadline still gets one zero-timeout
        // poll before the kill.
        const int slice = int(std::clamp(left, std::chrono::milliseconds(0), kWaitSlice).count());
        // Without a process descriptor (kernels before 5.3) poll() only
        // waits for reports and the status is polled instead.
        pollfd wait[2] = {{exitNotice.get(), POLLIN, 0}, {reports, POLLIN, 0}};
        poll(wait, 2, slice);
        if (wait[1].revents) {
            const Heard answer = heard();
            if (answer == Heard::kDone) return WaitEnd::kDone;
            // Once it has closed, its hang-up must not wake every poll.
            if (answer == Heard::kClosed) reports = -1;
        }
        if (exitNotice.get() >= 0) {
            // A readable pidfd means the process has ended, so this waitpid returns at once.
            if (wait[0].revents) return Reaped(pid, waitStatus) ? WaitEnd::kEnded : WaitEnd::kTimedOut;
        } else if (waitpid(pid, &waitStatus, WNOHANG) == pid) {
            return WaitEnd::kEnded;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            Reaped(pid, waitStatus);
            return WaitEnd::kTimedOut;
        }
        if (hook) hook();
    }
}

}  // namespace isolation
