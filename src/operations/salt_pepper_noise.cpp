/*
 * Computes how many noise writes a density asks for, from the pixel count and density alone.
 */
#include "operations/salt_pepper_noise.h"

#include "platform/extended_math.h"

namespace operations {

std::int64_t NoiseCount(std::int64_t pixels, double density)
{
    // Each operand is widened before multiplying, so the product is never rounded to double before
    // FloorExtended sees it.
    return platform::FloorExtended(static_cast<long double>(pixels) * static_cast<long double>(density));
}

}  // namespace operations
