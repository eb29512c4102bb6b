#pragma once

namespace pixels::fast {

// What the processor offers beyond the x86-64 baseline the program is built
// for, asked once. (The compiler's check also asks the system whether it
// saves the wider registers.)
inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// AVX-512 with byte masks (BW) and byte permutes across the whole register
// (VBMI).
inline bool HasAvx512Vbmi()
{
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

}  // namespace pixels::fast
