/*
 * Serves a wrapping 32-bit millisecond count from a swappable full-width clock, which defaults to
 * the steady clock.
 */
#include "platform/tick_count.h"

#include <chrono>

namespace platform {

namespace {

std::uint64_t SteadyMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

MillisecondClock tickClock = SteadyMilliseconds;

}  // namespace

std::uint32_t GetTickCount()
{
    // Keeps the low 32 bits: a clock at 2^32 + 5 ms reads 5.
    return static_cast<std::uint32_t>(tickClock());
}

void SetTickClock(MillisecondClock clock)
{
    tickClock = clock ? clock : SteadyMilliseconds;
}

}  // namespace platform
