#pragma once

#include <sys/uio.h>

#include <chrono>
#include <vector>

namespace isolation {

// Writes `pieces` in order into the pipe `fd` (set non-blocking by the
// caller), waiting for its reader as long as `deadline` allows. The pieces
// are read from the caller's memory while this runs, so no events are
// served meanwhile: one might change or free what is being sent. False when
// the reader has gone (SIGPIPE, which that raises, is kept from the
// calling thread), a write fails or the deadline passes.
bool FeedPipe(int fd, std::vector<iovec> pieces, std::chrono::steady_clock::time_point deadline);

}  // namespace isolation
