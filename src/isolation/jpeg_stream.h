#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace isolation {

// A JPEG the library's writer would write with its default flag, in the
// form the lean JPEG writer (dipbench-write-jpeg, decode_protocol.h) takes:
// this header, then the rows top to bottom, each RowBytes() long. Only the
// settings and markers that such a save takes from the bitmap travel; the
// writer's own settings (quality 75, 4:2:0, JFIF) are fixed on both sides.
struct JpegStream {
    // One marker as the library's writer would put it after the frame
    // header: its code (JPEG_COM, JPEG_APP0 + n) and its payload.
    struct Marker {
        int code = 0;
        std::vector<std::byte> data;
        bool operator==(const Marker&) const = default;
    };

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 3: blue, green, red as the library keeps them; 1: grey.
    std::uint32_t components = 0;
    // Dots per inch, written in the JFIF header.
    std::uint16_t xDensity = 0;
    std::uint16_t yDensity = 0;
    std::vector<Marker> markers;

    std::size_t RowBytes() const { return std::size_t(width) * components; }
    bool operator==(const JpegStream&) const = default;
};

// The largest image side a JPEG can hold, and the most marker bytes that
// travel (a bitmap with more is left to the library's writer in the full
// helper).
inline constexpr std::uint32_t kJpegMaxSide = 65500;
inline constexpr std::size_t kJpegMaxMarkerBytes = std::size_t(32) << 20;

// The header as it goes down the pipe.
std::vector<std::byte> SerializeJpegStream(const JpegStream& stream);

// Reads exactly one header from `fd`; nullopt when the stream ends early or
// a size is out of bounds (a side over kJpegMaxSide, components other than
// 1 or 3, markers over kJpegMaxMarkerBytes, an empty one or one longer than
// a marker can be).
std::optional<JpegStream> ReadJpegStream(int fd);

}  // namespace isolation
