#pragma once

#include <cstdint>

namespace pixels::fast {

// The pixels one block transposition moves each way.
inline constexpr unsigned kBlockPixels = 16;

// Transposes a block of 16 x 16 pixels of `Channels` bytes (1, 3 or 4):
// line j of the result (`lines[j]`, 16 pixels) gets pixel j of every source
// row (`rows[i]`, 16 pixels each) in the order of the rows. Writes exactly
// the block's bytes, and reads exactly them too unless `slack` says that 64
// bytes may be read from each row. Only where HasAvx512Vbmi().
template <unsigned Channels>
void TransposeBlock(const std::uint8_t* const rows[kBlockPixels],
                    std::uint8_t* const lines[kBlockPixels], bool slack);

}  // namespace pixels::fast
