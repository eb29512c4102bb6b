#pragma once

#include <cstdint>
#include <random>

namespace platform {

// Uniform random integers. The program uses one instance, ProgramRandom(),
// seeded once per run from a high-resolution clock; tests make their own
// with a fixed seed.
class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed);

    // r with a <= r < b; a when b <= a.
    int Range(int a, int b);

private:
    std::mt19937_64 engine_;
};

// The program's generator, seeded from the clock the first time it is used.
// main() touches it at start-up so the seeding happens exactly then.
RandomSource& ProgramRandom();

}  // namespace platform
