#pragma once

#include <cstdint>

namespace platform {

// Milliseconds from a monotonic clock, as an unsigned 32-bit count that wraps;
// take differences as unsigned 32-bit values (t1 - t0), which stay right
// across a wrap.
std::uint32_t GetTickCount();

}  // namespace platform
