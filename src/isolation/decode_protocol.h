#pragma once

#include <cstdint>

// What the program and its decode helper agree on. The helper is started as
//   dipbench-decode file   FLAG PIXEL_BOUND CPU_SECONDS NAME
//   dipbench-decode memory FLAG PIXEL_BOUND CPU_SECONDS
// with the open input on descriptor 0 (the file itself, or a memory file
// holding the encoded bytes) and an empty memory file on descriptor 1, into
// which it writes the decoded bitmap (bitmap_wire.h). NAME only serves to
// identify the format by extension. PIXEL_BOUND is the most bytes of pixels
// the program accepts (PixelBound); an image over it is refused as
// LoadStatus::kTooLarge, as soon as its header shows it where the format
// allows. Its exit code is kExitStatusBase plus the LoadStatus (kLoaded to
// kTooLarge); any other end is a failed decode. Descriptor 3, when it is a
// socket, is its report socket: it announces there the pixel bytes of an
// image whose header it read within the bound (helper_report.h), which
// the program answers with more time, and that the bitmap is written whole
// and how long its stream is, on which the program may take it
// before the helper has ended; the room made ahead in the file past the
// stream is then left to be freed with the helper. A small image's pixels
// decoded by rows may stay in the helper's memory, left out of the stream,
// which it reports before the delivery (helper_pixels.h); it then waits
// until the program closes the report socket, or writes them into the
// result file and reports a second delivery when the program sends
// kPixelsIntoFile.
//
// Started ahead of time, as
//   dipbench-decode wait PIXEL_BOUND CPU_SECONDS
// with a socket on descriptor 0 and the empty memory file for its result on
// descriptor 1, it sets itself up, makes room in that file, enters the
// sandbox and only then waits on the socket for one DecodeRequest
// (decode_request.h), which brings the input's descriptor and the rest of
// the arguments. It acknowledges the request on the same socket before it
// reads anything, reports there as above, then decodes and ends as above. An input that needs one
// of the other readers (which cannot be loaded inside the sandbox) ends it
// with kExitStartFresh before anything is read; the program then starts a
// helper of the file or memory form for it. Its descriptor 3, when it is a
// pipe, takes the pixels of a large image (pixel_pipe.h), which its result
// file then leaves out.
//
// The same helper writes images, as
//   dipbench-decode encode FORMAT FLAG PIXEL_BOUND CPU_SECONDS
// with a memory file holding the bitmap (bitmap_wire.h) on descriptor 0 and
// an empty memory file on descriptor 1, into which it writes the encoded
// file: FORMAT and FLAG as FreeImage_Save takes them, PIXEL_BOUND the pixel
// bytes of the bitmap sent. Descriptor 3, when it is a socket, tells it
// when the bitmap is there: the program starts it first and writes the
// bitmap while it sets itself up, makes room for the pixels and enters the
// sandbox, then sends one byte; without one (the socket closed) it ends.
// It ends with kExitEncoded when the library reported success and the
// whole file is written; any other end is a failed write.
//
// Its lean sibling writes the JPEGs it can write as the library does
// (JpegStreamFor), as
//   dipbench-write-jpeg PIXEL_BOUND CPU_SECONDS
// with a pipe on descriptor 0, down which the program sends a JpegStream
// header and then the rows (jpeg_stream.h), and the empty memory file for
// the encoded file on descriptor 1. It enters the sandbox before it reads
// anything and ends as the encode form does.
namespace isolation {

inline constexpr char kFileMode[] = "file";
inline constexpr char kMemoryMode[] = "memory";
inline constexpr char kWaitMode[] = "wait";
inline constexpr int kExitStatusBase = 20;
inline constexpr int kExitStartFresh = 10;
inline constexpr int kReportDescriptor = 3;
inline constexpr int kPixelPipeDescriptor = 3;  // the wait form's; it reports on 0
inline constexpr char kEncodeMode[] = "encode";
inline constexpr int kExitEncoded = 11;

// The helper's own caps follow the program's bound on pixels. Address
// space: the image, as much again for a decoder that assembles it in a
// buffer of its own first (TIFF's strips, say), and room for the libraries
// and smaller buffers. Output: the pixels plus metadata, profile and
// thumbnail.
inline constexpr std::uint64_t HelperAddressSpace(std::uint64_t pixelBound)
{
    return 2 * pixelBound + (std::uint64_t(768) << 20);
}
inline constexpr std::uint64_t HelperOutputLimit(std::uint64_t pixelBound)
{
    return pixelBound + (std::uint64_t(64) << 20);
}
// The largest file an encoding helper may hand back: the writers that spell
// pixels out as text (XPM, ASCII PNM) take a few characters a pixel.
inline constexpr std::uint64_t HelperEncodedLimit(std::uint64_t pixelBound)
{
    return 4 * pixelBound + (std::uint64_t(64) << 20);
}

}  // namespace isolation
