#pragma once

#include <cstdint>
#include <random>

namespace platform {

// Random numbers: uniform integers, and standard-normal reals for noise.
// The program uses one instance, ProgramRandom(), seeded once per run from a
// high-resolution clock; tests make their own with a fixed seed.
class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed);

    // r with a <= r < b; a when b <= a.
    int Range(int a, int b);

    // A draw from the normal distribution with mean 0 and standard
    // deviation 1; sigma * StandardNormal() + mu gives any other. From the
    // same engine as Range(), so one seed repeats both.
    double StandardNormal();

private:
    std::mt19937_64 engine_;
    // The standard library's normal distribution makes its draws in pairs
    // and keeps the second for the next call: part of the generator's state.
    std::normal_distribution<double> normal_;
};

// The program's generator, seeded from the clock the first time it is used.
// main() touches it at start-up so the seeding happens exactly then.
RandomSource& ProgramRandom();

}  // namespace platform
