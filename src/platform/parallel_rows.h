#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Runs body(begin, end) over consecutive bands that together cover [0, count),
// each band taken by the calling thread or a waiting worker thread,
// whichever gets to it first, and returns when every band is done. Work
// smaller than two bands of minPerBand items runs on the calling thread
// alone, where handing a band over would cost more than it saves. Bands never overlap, so a body that
// writes only the rows of its own band needs no locking. An exception thrown by a band is thrown again
// here once all bands have ended.
void ParallelRows(std::size_t count, std::size_t minPerBand,
                  const std::function<void(std::size_t begin, std::size_t end)>& body);

// The engine of ParallelRows, for callers that choose the number of bands
// themselves: body(begin, end) over `bands` consecutive bands of [0, count)
// (band b is [count*b/bands, count*(b+1)/bands)), each claimed by whichever
// thread gets to it first — the calling thread or one of the workers kept
// waiting for bands — so a worker late on a busy machine costs nothing.
void RunInBands(std::size_t count, std::size_t bands,
                const std::function<void(std::size_t begin, std::size_t end)>& body);

// The fewest rows of `bytesPerRow` bytes worth a band of their own: about a
// quarter of a megabyte, below which waking a worker and the wait
// for it cost more than the work it takes over.
std::size_t RowsPerBand(std::size_t bytesPerRow);

// The machine's cores, at least one: how many threads take bands at once
// (ParallelRows makes a few bands per core).
unsigned ParallelBands();

}  // namespace platform
