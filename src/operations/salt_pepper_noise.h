#pragma once

#include "platform/random_source.h"

#include <cstdint>

namespace operations {

// How many pixel writes a density asks for: floor(pixels × density), the
// product taken in extended precision so that 10 × 0.3 stays just below 3
// (the double nearest 0.3 is below it) and gives 2. Held in 64 bits: a
// large image has more pixels than a 32-bit count can hold.
std::int64_t NoiseCount(std::int64_t pixels, double density);

// One noise write: a position in the library's scan-line order (y = 0 is
// the bottom row) and whether the pixel turns white or black.
struct NoiseWrite {
    unsigned x;
    unsigned y;
    bool white;
};

// Draws one write anywhere on a width × height image, in the order column,
// row, colour, so that a seeded generator gives a repeatable pattern.
// `random` is a platform::RandomSource, or a scripted one in tests; a
// template rather than a virtual call, as it runs three times per pixel.
template <typename Random>
NoiseWrite DrawNoiseWrite(Random& random, unsigned width, unsigned height)
{
    NoiseWrite write{};
    write.x = static_cast<unsigned>(random.Range(0, static_cast<int>(width)));
    write.y = static_cast<unsigned>(random.Range(0, static_cast<int>(height)));
    write.white = random.Range(0, 2) == 1;
    return write;
}

}  // namespace operations
