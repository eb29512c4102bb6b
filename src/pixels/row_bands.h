#pragma once

#include <cstdint>
#include <functional>

namespace pixels {

// Images below this many bytes are done on the calling thread alone: for
// them starting a second thread costs more than it saves.
inline constexpr std::uint64_t kRowBandMinBytes = std::uint64_t(1) << 20;

// Calls `work(first, last)` for the rows [first, last) of an image of
// `height` rows, covering every row exactly once. When the image holds at
// least kRowBandMinBytes and the machine has two cores or more, the rows
// are split into one band per core (at most `maxBands`), and a helper
// thread per extra band joins the caller's thread in taking bands as they
// come; either way this returns only when every band is done, so the caller
// (the GUI thread) waits as it would for a single loop and no command
// overlaps another. `work` must touch only its own rows.
void ForEachRowBand(unsigned height, std::uint64_t imageBytes,
                    const std::function<void(unsigned first, unsigned last)>& work,
                    unsigned maxBands = 2);

// The band split itself, for tests: the end row of band `band` of `bands`
// over `height` rows (band b covers [BandEnd(b - 1), BandEnd(b))).
unsigned BandEnd(unsigned height, unsigned bands, unsigned band);

}  // namespace pixels
