#pragma once

#include "document/bitmap_ptr.h"
#include "isolation/bitmap_wire.h"

#include <cstdint>

namespace isolation {

// What became of the helper's early announcement during one decode.
struct EarlyAllocationStats {
    bool announced = false;  // a complete message arrived
    bool refused = false;    // it was malformed, or its bitmap too large or not one the library has
    bool allocated = false;  // a bitmap was allocated for it
    bool used = false;       // the decoded pixels went into that bitmap
};

// The program's end of the decode helper's shape channel: reads the one
// announcement the helper may send before decoding the pixels and allocates
// the bitmap for it, so that the allocation (whose first touch of every page
// costs about as much as the decode itself) overlaps the helper's work. The
// announcement is only a hint from a process that handled hostile input:
// checked like the result stream, bounded by the memory limit, and never
// trusted for the result (ReadBitmap uses the bitmap only if it fits).
class EarlyBitmap {
public:
    // No pipe when one cannot be made: the decode then goes on without.
    explicit EarlyBitmap(std::uint64_t maxPixelBytes);
    ~EarlyBitmap();
    EarlyBitmap(const EarlyBitmap&) = delete;
    EarlyBitmap& operator=(const EarlyBitmap&) = delete;

    // The write end, for the helper (-1 when there is none); close it here
    // once the helper has its copy, so that its exit ends the channel.
    int HelperEnd() const { return writeEnd_; }
    void CloseHelperEnd();

    // The read end to wait on; -1 once the channel is done with.
    int Fd() const { return readEnd_; }
    // Reads what is there (never blocks) and allocates once the message is
    // complete.
    void Receive();

    document::BitmapPtr Take() { return std::move(bitmap_); }
    EarlyAllocationStats& Stats() { return stats_; }

private:
    void closeReadEnd();

    std::uint64_t maxPixelBytes_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::byte message_[kShapeMessageSize]{};
    std::size_t received_ = 0;
    document::BitmapPtr bitmap_;
    EarlyAllocationStats stats_;
};

}  // namespace isolation
