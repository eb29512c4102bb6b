#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace isolation {

// Waits for the helper process `pid` to end, calling `hook` (when set) every
// few milliseconds meanwhile so the caller can serve its event loop. True
// with its wait status once it ended and is reaped; false when `deadline`
// passed first, after it was killed and reaped.
bool WaitForHelper(pid_t pid, int& waitStatus, std::chrono::steady_clock::time_point deadline,
                   const std::function<void()>& hook);

// What `heard` answers after reading the report socket: go on watching it,
// stop watching it (it has closed), or stop waiting altogether (the
// helper's work is done; it is left running, to be reaped by the caller).
enum class Heard { kListening, kClosed, kDone };

// How the wait with a report socket ended.
enum class WaitEnd { kEnded, kDone, kTimedOut };

// The same, watching the helper's report socket `reports` too: `heard` is
// called whenever something waits on it, and may move `deadline`.
WaitEnd WaitForHelper(pid_t pid, int& waitStatus, std::chrono::steady_clock::time_point& deadline,
                      const std::function<void()>& hook, int reports,
                      const std::function<Heard()>& heard);

}  // namespace isolation
