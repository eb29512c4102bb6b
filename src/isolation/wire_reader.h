#pragma once

#include "isolation/wire_record.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace isolation {

// Called between pieces of a long pixel copy; false abandons the read.
using CopyProgress = std::function<bool()>;

// Reads the result stream in the descriptor `fd` for parsing. The file is
// the helper's, which may still be running: everything parsed is read from
// the file once, into memory of ours, and checked and used only there, so
// that nothing the helper changes afterwards can slip past the checks (and
// a file cut short fails a read instead of faulting a mapping). The pixels
// are not read in with the rest: copy() reads them straight to their place,
// with pread() rather than through a mapping: on virtual machines with
// shadow page tables each ordinary page touched through a mapping costs
// microseconds on first use, more than copying it, while the kernel's copy
// reads the file's pages where they are (72 MB: 24 ms against 57 ms through
// a populated mapping).
class WireReader {
public:
    // `size`: the stream's length. `releaseBehind`: drop the file's pages
    // behind each copied piece (see copy()).
    WireReader(int fd, std::uint64_t size, bool releaseBehind = true);

    // The next `size` bytes, read in; they stay where they are as long as
    // the reader. Null once the stream ends too soon or a read fails.
    const std::byte* take(std::uint64_t size);
    std::uint32_t u32();
    // A text field; false for a missing (null) text as well as on failure.
    bool text(std::string& value);
    // The next `size` bytes, read in.
    std::span<const std::byte> span(std::uint64_t size);
    // Where the next `size` bytes, pixels for copy(), lie; they are not
    // read in.
    StreamPart pixels(std::uint64_t size);
    // Copies `part` (one of pixels()) to `destination` piece by piece,
    // giving the caller its turn between pieces and releasing the file's
    // pages behind the copy: at no moment does the program hold the pixels
    // twice over.
    bool copy(StreamPart part, std::byte* destination, const CopyProgress& between) const;

    std::uint64_t left() const { return left_; }
    bool ok() const { return ok_; }
    // Small beside a photo, so that the copy adds little to the peak.
    static constexpr std::size_t kPiece = std::size_t(4) << 20;

private:
    std::uint64_t offset() const { return size_ - left_; }
    // Moves past the next `size` bytes; false when the stream has fewer.
    bool skip(std::uint64_t size);
    bool fail();
    // Drops the whole pages between the offsets `from` and `to` from the file.
    void release(std::uint64_t from, std::uint64_t to) const;

    std::uint64_t left_;
    std::uint64_t size_;
    int fd_;
    bool releaseBehind_;
    bool ok_ = true;
    // The stretches read in, the last covering the stream from inStart_ to
    // inEnd_.
    std::vector<std::unique_ptr<std::byte[]>> in_;
    std::uint64_t inStart_ = 0, inEnd_ = 0;
};

}  // namespace isolation
