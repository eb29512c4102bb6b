#pragma once

#include <sys/uio.h>

#include <chrono>
#include <vector>

namespace isolation {

// Sends `pieces` in order down the pipe `fd` (set non-blocking by the
// caller) without copying them: the pipe takes references to the caller's
// pages (vmsplice), and the reader copies straight out of them, so a large
// image costs one copy instead of two. It returns once the reader has taken
// every byte, waiting as long as `deadline` allows; until then the pieces
// must not change, so no events are served meanwhile (one might change or
// free the image being sent). False when the reader has gone (SIGPIPE,
// which that raises, is kept from the calling thread), a write fails or
// the deadline passes; the caller then ends the reader, and whatever the
// pipe still holds is dropped with it.
bool FeedPipe(int fd, std::vector<iovec> pieces, std::chrono::steady_clock::time_point deadline);

}  // namespace isolation
