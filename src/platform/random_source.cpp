/*
 * Uniform integers and standard-normal reals drawn from one seeded 64-bit twister, plus the
 * program's shared generator, seeded from the clock on first use.
 */
#include "platform/random_source.h"

#include <chrono>

namespace platform {

RandomSource::RandomSource(std::uint64_t seed) : engine_{boost::random::mt19937_64(seed)} {}

int RandomSource::Range(int a, int b)
{
    if (b <= a) return a;
    // The bounds are inclusive, hence b - 1: Range(2, 5) draws 2, 3 or 4.
    std::uniform_int_distribution<std::int64_t> dist(a, std::int64_t(b) - 1);
    return static_cast<int>(dist(engine_));
}

double RandomSource::StandardNormal()
{
    return normal_(engine_);
}

RandomSource& ProgramRandom()
{
    static RandomSource source(static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return source;
}

}  // namespace platform
