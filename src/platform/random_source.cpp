#include "platform/random_source.h"

#include <chrono>

namespace platform {

RandomSource::RandomSource(std::uint64_t seed) : engine_(seed) {}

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
