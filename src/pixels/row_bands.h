#pragma once

#include <cstdint>
#include <functional>

namespace pixels {

// Images below this many bytes are done on the calling thread alone: for
// them starting a second thread costs more than it saves.
inline constexpr std::uint64_t kRowBandMinBytes = std::uint64_t(1) << 20;
// The same for work done at the speed of a copy (inverting bytes, swapping
// lines): an image below this is still in the caches after whatever made
// it, where one core keeps up with them, and a second one costs its
// wake-up and the misses of its own caches (a 1 MP invert took twice as
// long on two cores).
inline constexpr std::uint64_t kCopyBandMinBytes = std::uint64_t(8) << 20;

// Calls `work(first, last)` for the rows [first, last) of an image of
// `height` rows, covering every row exactly once. When the image holds at
// least `minBytes` and the machine has two cores or more, the rows
// are split into one band per core (at most `maxBands`), and a helper
// thread per extra band joins the caller's thread in taking bands as they
// come; either way this returns only when every band is done, so the caller
// (the GUI thread) waits as it would for a single loop and no command
// overlaps another. `work` must touch only its own rows.
void ForEachRowBand(unsigned height, std::uint64_t imageBytes,
                    const std::function<void(unsigned first, unsigned last)>& work,
                    unsigned maxBands = 2, std::uint64_t minBytes = kRowBandMinBytes);

// The band split itself, for tests: the end row of band `band` of `bands`
// over `height` rows (band b covers [BandEnd(b - 1), BandEnd(b))).
unsigned BandEnd(unsigned height, unsigned bands, unsigned band);

}  // namespace pixels
