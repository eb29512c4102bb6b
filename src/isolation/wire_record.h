#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace isolation {

// What a bitmap's pixel buffer looks like, without its contents.
struct BitmapShape {
    std::uint32_t type = 0, width = 0, height = 0, bpp = 0;
    std::uint32_t red = 0, green = 0, blue = 0;  // colour masks
    bool operator==(const BitmapShape&) const = default;
};

BitmapShape ShapeOf(FIBITMAP* dib);

// The library's row length (rounded up to whole 32-bit words) and the bytes
// of all rows, computed without overflow for any 32-bit width and depth.
std::uint64_t PitchOf(std::uint32_t width, std::uint32_t bpp);
std::uint64_t PixelBytes(const BitmapShape& shape);

// The length field of a text the stream says is missing (null).
inline constexpr std::uint32_t kNoText = 0xFFFFFFFFu;

// Where a part of the stream lies in it.
struct StreamPart {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct WireTag {
    std::uint32_t model = 0, id = 0, type = 0, count = 0;
    bool hasKey = false, hasDescription = false;
    std::string key, description;
    std::span<const std::byte> value;
};

// One bitmap (the image or its thumbnail) exactly as the decode helper
// describes it in its result stream, before the program allocates anything
// for it. Flags stay the raw words the helper sent, so that a value other
// than 0 or 1 can be refused; the byte spans point into the stream as the
// program read it in. The pixels are not read in with the rest but copied
// straight to their place: for them the record says where they lie.
// The value of WireRecord::hasPixels for an image whose pixels come down
// the pixel pipe (pixel_pipe.h) instead of inside the stream.
inline constexpr std::uint32_t kPixelsStreamed = 2;

struct WireRecord {
    BitmapShape shape;
    std::uint32_t hasPixels = 0;                         // 0, 1 or kPixelsStreamed
    std::uint32_t dotsPerMeterX = 0, dotsPerMeterY = 0;  // any value is a resolution
    std::uint32_t colours = 0;
    std::span<const std::byte> palette;
    std::uint32_t transparencyCount = 0;
    std::span<const std::byte> transparencyTable;
    std::uint32_t isTransparent = 0;
    std::uint32_t hasBackground = 0;
    RGBQUAD background{};
    std::uint32_t iccFlags = 0;
    std::span<const std::byte> icc;
    std::vector<WireTag> tags;
    std::uint32_t pitch = 0;
    StreamPart pixels;
    std::uint32_t hasThumbnail = 0;
    std::unique_ptr<WireRecord> thumbnail;
};

// The one check of everything the helper says about a bitmap, the thumbnail
// included: a shape the library has (for standard 16-bit bitmaps only the
// 5-5-5 and 5-6-5 masks), pixels (image and thumbnail together) of at most
// `maxPixelBytes`, a palette, transparency table, row length and flags that
// agree with that shape, metadata the library can hold. Null when the record
// passes; otherwise the name of the first field refused.
const char* CheckRecord(const WireRecord& record, std::uint64_t maxPixelBytes);

}  // namespace isolation
