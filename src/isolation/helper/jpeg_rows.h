#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

// The commonest open, a baseline JPEG with the default flag, decoded a few
// rows at a time: the library's JPEG loader's own steps with the libjpeg it
// links, so the rows are the ones its load gives, but without its
// zero-filled whole-image bitmap, its red/blue swap over that bitmap and a
// copy of it, so that rows can travel while later ones are decoded.
namespace isolation {

struct JpegRowsLayout {
    unsigned width = 0;
    unsigned height = 0;
    // 24: blue, green, red (the library's order); 8: grey.
    unsigned bpp = 0;
};

enum class JpegRowsResult {
    // Not a file or flag the rows cover; answered before the layout and any
    // row. The file is back where it was (when it can seek) for the library.
    kNotCovered,
    // Failed where the library's load returns no image, or a callback asked
    // to stop; rows handed over before that are to be discarded.
    kFailed,
    kDone,
};

// Rows are handed over in pieces of at most this many bytes (unless told
// otherwise), or the few rows libjpeg gives at once when one row is longer.
// Sent down a pipe of a
// megabyte, pieces this large kept a 24 MP open fastest: smaller ones cost a
// wake-up of the reader each (64 KiB ones: 87-97 ms against 72-81 ms).
inline constexpr std::size_t kJpegRowsPieceBytes = std::size_t(1) << 20;

using JpegRowsLayoutFn = std::function<bool(const JpegRowsLayout& layout)>;
// `count` rows of `lineBytes` (width × bpp / 8, unpadded) each, one after
// the other, top row first (the library keeps the top row as its last scan
// line). The bytes are valid during the call only.
using JpegRowsFn = std::function<bool(const unsigned char* rows, unsigned count, std::size_t lineBytes)>;

// Decodes the JPEG read from `file` (from its current position) as the
// library's load of it with `flag` would decode its pixels: `layout` once,
// then every row in order through `rows`; either may answer false to stop
// (neither may throw: libjpeg's state would be left behind).
// Covered: the default flag; a single-scan file (a progressive or other
// multi-scan file is decoded whole already by the library's header-only
// load); colour the library loads as 24-bit RGB or grey as 8 bits, without a
// conversion of its own (not CMYK or YCCK). libjpeg's messages go to the
// library's message handler as the library's own load sends them.
JpegRowsResult DecodeJpegRows(std::FILE* file, int flag, const JpegRowsLayoutFn& layout,
                              const JpegRowsFn& rows, std::size_t pieceBytes = kJpegRowsPieceBytes);

}  // namespace isolation
