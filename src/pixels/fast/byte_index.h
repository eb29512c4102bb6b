#pragma once

#include "pixels/fast/vector_intrinsics.h"

#include <array>

namespace pixels::fast {

// The indices of a byte permute across a 64-byte register (byte i of the
// result takes byte index[i]), worked out at compile time by the kernel
// that uses them.
using ByteIndex = std::array<char, 64>;

__attribute__((target("avx512f"))) inline __m512i loadIndex(const ByteIndex& index)
{
    return _mm512_loadu_si512(index.data());
}

}  // namespace pixels::fast
