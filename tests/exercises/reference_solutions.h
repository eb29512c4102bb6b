#pragma once

#include "document/document_window.h"
#include "platform/random_source.h"

namespace exercise_check {

// Solutions written only to prove the checker: it must accept these and
// reject each of their faults. Both work on 8-bit grey, 24- and 32-bit
// images and refuse other kinds.

// 3x3 median per colour channel, the border replicated.
void ReferenceMedianFilter(DocumentWindow& window);

// The ways a noise solution can go wrong that the checker must catch.
enum class NoiseFault {
    kNone,
    kAsksForTheVariance,  // a correct variant: the typed number is sigma squared
    kWrapsRound,          // stores the sum modulo 256 instead of clipping
    kOwnFixedSeed,        // ignores the program's generator
    kShiftsTheMean,       // adds 5 levels on top of the noise
    kHalfTheDeviation,
};

// Asks for the standard deviation and adds rounded normal noise to every
// channel of a 24-bit image (other kinds are made 24-bit first).
void ReferenceGaussianNoise(DocumentWindow& window, platform::RandomSource& random, NoiseFault fault);

}  // namespace exercise_check
