#pragma once

#include "pixels/bitmap_ptr.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The clipboard block: a packed device-independent bitmap. A 40-byte
// little-endian BITMAPINFOHEADER, then (for bit-field images) the red, green
// and blue masks, then the colour table of "colours used" entries (blue,
// green, red, reserved), then the pixel rows bottom-up, each padded to four
// bytes. Images of a non-standard library type carry 255 + type in the
// compression field so that they come back with their type.
namespace document {

// Our block's type on the desktop clipboard.
inline constexpr char kDibMimeType[] = "application/x-dipbench-dib";
inline constexpr std::uint32_t kDibHeaderSize = 40;
inline constexpr std::uint32_t kDibTypeMarkerBase = 255;

// Everything needed to rebuild an image from a block, after every size read
// from it has been checked against the block's length.
struct DibLayout {
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    int width = 0;
    int height = 0;  // always positive; topDown says how rows are stored
    bool topDown = false;
    unsigned bpp = 0;
    unsigned redMask = 0, greenMask = 0, blueMask = 0;
    std::size_t paletteOffset = 0;
    unsigned paletteEntries = 0;  // copied into the image's palette
    std::size_t pixelOffset = 0;
    std::size_t pitch = 0;
    std::int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    std::uint32_t colorsImportant = 0;
};

// The block for `dib`; empty when there is no image.
std::vector<std::byte> CopyToHandle(FIBITMAP* dib);

// Checks a block from outside (any program may own the clipboard): header
// length, positive size, a depth the library knows for the type, colours
// used within the depth, and a block long enough for header, masks, colour
// table and every row. nullopt when any check fails. Top-down blocks and
// headers longer than 40 bytes are read as the bitmap format defines them;
// a colours-used of 0 at 8 bits or less means the full table.
std::optional<DibLayout> ReadDibLayout(std::span<const std::byte> block);

// A new image of the layout's type, size and depth with the block's palette
// (palette images start all grey), resolution and rows. Null when the
// library cannot allocate it. `layout` must come from ReadDibLayout(block).
pixels::BitmapPtr AllocateFromDib(std::span<const std::byte> block, const DibLayout& layout);

// Both steps: the image in a block, or null when the block cannot be read.
pixels::BitmapPtr CopyFromHandle(std::span<const std::byte> block);

}  // namespace document
