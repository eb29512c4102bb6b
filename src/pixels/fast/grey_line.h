#pragma once

#include <FreeImage.h>

namespace pixels::fast {

// The grey levels of `width` pixels of `step` bytes (3: 24-bit, 4: 32-bit,
// alpha ignored) into `target`, each exactly the library's GREY macro
// (Rec. 709 luma in single precision, rounded by adding 0.5 and cutting).
// Uses AVX-512 or AVX2 where the processor has them (see vector_level.h).
void GreyLine(const BYTE* source, BYTE* target, unsigned width, unsigned step);

}  // namespace pixels::fast
