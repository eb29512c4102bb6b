#pragma once

#include <boost/random/mersenne_twister.hpp>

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
    // The 64-bit Mersenne twister, the standard's std::mt19937_64 number
    // for number, as Boost makes it: the standard library's twist branches
    // on a coin flip for every word and drew a number in 7 ns here, Boost's
    // in under 2, and the draws were most of salt-and-pepper noise's time.
    // The standard distributions ask an engine's bounds as constants, which
    // Boost's are not, hence the adapter.
    struct Engine {
        using result_type = std::uint64_t;
        static constexpr result_type min() { return 0; }
        static constexpr result_type max() { return ~result_type(0); }
        result_type operator()() { return twister(); }
        boost::random::mt19937_64 twister;
    };

    Engine engine_;
    // The standard library's normal distribution makes its draws in pairs
    // and keeps the second for the next call: part of the generator's state.
    std::normal_distribution<double> normal_;
};

// The program's generator, seeded from the clock the first time it is used.
// main() touches it at start-up so the seeding happens exactly then.
RandomSource& ProgramRandom();

}  // namespace platform
