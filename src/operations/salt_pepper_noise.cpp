#include "operations/salt_pepper_noise.h"

#include "platform/extended_math.h"

namespace operations {

std::int64_t NoiseCount(std::int64_t pixels, double density)
{
    return platform::FloorExtended(static_cast<long double>(pixels) * static_cast<long double>(density));
}

NoiseWrite DrawNoiseWrite(platform::RandomSource& random, unsigned width, unsigned height)
{
    NoiseWrite write{};
    write.x = static_cast<unsigned>(random.Range(0, static_cast<int>(width)));
    write.y = static_cast<unsigned>(random.Range(0, static_cast<int>(height)));
    write.white = random.Range(0, 2) == 1;
    return write;
}

}  // namespace operations
