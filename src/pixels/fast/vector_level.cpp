/*
 * Detects the processor's vector level once, and caps what the fast paths use through one shared
 * atomic that starts at the highest level, so without a cap the processor's own level applies.
 */
#include "pixels/fast/vector_level.h"

#include <algorithm>
#include <atomic>

namespace pixels::fast {

namespace {

std::atomic<VectorLevel> cap{VectorLevel::kAvx512Vbmi};

}  // namespace

VectorLevel ProcessorVectorLevel()
{
    static const VectorLevel level = [] {
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
            return VectorLevel::kAvx512Vbmi;
        if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
        return VectorLevel::kBaseline;
    }();
    return level;
}

VectorLevel UsableVectorLevel()
{
    return std::min(ProcessorVectorLevel(), cap.load(std::memory_order_relaxed));
}

// Swaps in the new cap and keeps the old one for the destructor, so nested caps unwind innermost
// first.
VectorLevelCap::VectorLevelCap(VectorLevel level) : previous_(cap.exchange(level)) {}

VectorLevelCap::~VectorLevelCap()
{
    cap.store(previous_);
}

}  // namespace pixels::fast
