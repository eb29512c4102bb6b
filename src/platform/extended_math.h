#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

// Integer results of real arithmetic on sizes and counts. The operands are
// long double (a 64-bit significand on x86-64), so a product such as
// 10 * 0.35 keeps the double's representation error instead of losing it to
// a rounding step, and the floor or rounding then sees the exact value.
namespace platform {

// Nearest integer, halves to the even neighbour (banker's rounding).
inline std::int64_t RoundHalfEven(long double x)
{
    return static_cast<std::int64_t>(std::nearbyintl(x));
}

inline std::int64_t FloorExtended(long double x)
{
    return static_cast<std::int64_t>(std::floor(x));
}

}  // namespace platform
