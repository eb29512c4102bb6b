#pragma once

#include <cstdint>

namespace platform {

// Milliseconds from a monotonic clock, as an unsigned 32-bit count that wraps;
// take differences as unsigned 32-bit values (t1 - t0), which stay right
// across a wrap.
std::uint32_t GetTickCount();

// The clock GetTickCount reads: milliseconds from some fixed start, at full
// width. The count wraps only after 49.7 days of uptime, so tests put in a
// clock of their own to see the wrap; null puts the monotonic clock back.
using MillisecondClock = std::uint64_t (*)();
void SetTickClock(MillisecondClock clock);

}  // namespace platform
