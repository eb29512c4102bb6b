#pragma once

#include "pixels/fast/vector_intrinsics.h"

#include <array>

namespace pixels::fast {

// The indices of a byte permute across a 64-byte register (byte i of the
// result takes byte index[i]), worked out at compile time by the kernel
// that uses them.
using ByteIndex = std::array<char, 64>;

// Sixteen 3-byte pixels widened to four bytes each: byte 4j + c from byte
// 3j + c; the fourth byte of each is a copy of byte 0, for the kernel to
// set or drop.
constexpr ByteIndex WideningIndex()
{
    ByteIndex index{};
    for (unsigned j = 0; j < 16; ++j)
        for (unsigned c = 0; c < 3; ++c) index[4 * j + c] = char(3 * j + c);
    return index;
}

// And back: byte 3j + c from byte 4j + c; the last 16 bytes are copies of
// byte 0, beyond the 48 of the pixels.
constexpr ByteIndex NarrowingIndex()
{
    ByteIndex index{};
    for (unsigned j = 0; j < 16; ++j)
        for (unsigned c = 0; c < 3; ++c) index[3 * j + c] = char(4 * j + c);
    return index;
}

__attribute__((target("avx512f"))) inline __m512i loadIndex(const ByteIndex& index)
{
    return _mm512_loadu_si512(index.data());
}

}  // namespace pixels::fast
