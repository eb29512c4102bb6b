#pragma once

#include <cstdint>

namespace isolation {

// The most bytes of pixels a decoded image may take in this program: an
// eighth of the machine's physical memory (3 GiB on a 24 GiB machine). While
// an image opens its pixels exist up to three times at once (the helper's
// bitmap, its result file, the program's copy), and every Image-menu command
// builds at least one more of the same size beside the one held; an eighth
// keeps all of that well inside the machine instead of driving it into the
// out-of-memory killer. Anything larger is refused before the program
// allocates for it, and the decode helper is capped to match.
std::uint64_t PixelBoundFor(std::uint64_t physicalBytes);

// PixelBoundFor this machine's physical memory.
std::uint64_t MachinePixelBound();

}  // namespace isolation
