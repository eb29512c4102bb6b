#pragma once

namespace pixels::fast {

// The vector instructions the fast paths may use beyond the x86-64 baseline
// the program is built for, each level including the ones before it.
enum class VectorLevel {
    kBaseline,
    kAvx2,
    // AVX-512 with byte masks (BW) and byte permutes across the whole
    // register (VBMI).
    kAvx512Vbmi,
};

// What this processor has, asked once. (The compiler's check also asks the
// system whether it saves the wider registers.)
VectorLevel ProcessorVectorLevel();

// What the fast paths use: the processor's level, or less while a
// VectorLevelCap lives.
VectorLevel UsableVectorLevel();

inline bool HasAvx2()
{
    return UsableVectorLevel() >= VectorLevel::kAvx2;
}

inline bool HasAvx512Vbmi()
{
    return UsableVectorLevel() >= VectorLevel::kAvx512Vbmi;
}

// For tests: while it lives, the fast paths use no more than `cap`, so that
// each path is proved on a processor that would take only the fastest. Not
// for use while an operation runs.
class VectorLevelCap {
public:
    explicit VectorLevelCap(VectorLevel cap);
    ~VectorLevelCap();
    VectorLevelCap(const VectorLevelCap&) = delete;
    VectorLevelCap& operator=(const VectorLevelCap&) = delete;

private:
    VectorLevel previous_;
};

}  // namespace pixels::fast
