#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

namespace isolation {

// Interleaved rows as the other libraries decode them, top row first.
struct DecodedRows {
    const std::byte* top = nullptr;
    std::size_t stride = 0;  // bytes from one row to the next
    std::uint32_t width = 0, height = 0;
    unsigned channels = 3;         // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    unsigned storageBits = 8;      // 8, or 16 in native byte order
    unsigned significantBits = 8;  // of 16-bit samples: 9 ... 16
};

// The FreeImage bitmap for `rows`: 8-bit grey with a grey palette, 24-bit or
// 32-bit (alpha, also for grey with alpha) for 8-bit samples; FIT_UINT16,
// FIT_RGB16 or FIT_RGBA16 for deeper ones, their samples stretched to the
// full 16 bits the way the library's own 16-bit formats hold them. Null when
// the bitmap cannot be allocated.
FIBITMAP* BitmapFromRows(const DecodedRows& rows);

// Replicates a `bits`-bit sample into 16 bits (1023 becomes 65535).
std::uint16_t StretchTo16(std::uint16_t sample, unsigned bits);

}  // namespace isolation
