/*
 * Converts between library images and the packed bitmap block carried on the clipboard.
 * CopyToHandle writes header, optional masks, colour table and rows into one vector. Reading is
 * split: ReadDibLayout parses the header and checks every offset and length against the block, and
 * AllocateFromDib builds the image from that layout without checks of its own. It must therefore
 * get the layout ReadDibLayout returned for the same block, which is how CopyFromHandle chains
 * them.
 */
#include "document/dib_block.h"

#include <cstring>
#include <limits>

namespace document {
namespace {

// Compression codes: 0 is plain rows, 3 is bit fields; the 12 mask bytes are three 32-bit masks.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::size_t kMaskBytes = 12;

// Header fields are little-endian; this reads them so on any host.
std::uint32_t ReadU32(std::span<const std::byte> block, std::size_t offset)
{
    // Byte 3 is shifted in first, so bytes 01 02 03 04 read as 0x04030201.
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::to_integer<std::uint32_t>(block[offset + i]);
    return value;
}

std::int32_t ReadI32(std::span<const std::byte> block, std::size_t offset)
{
    return static_cast<std::int32_t>(ReadU32(block, offset));
}

void WriteU32(std::byte* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = std::byte((value >> (8 * i)) & 0xFF);
}

// The one depth each non-standard type is stored with; 0 for FIT_BITMAP,
// whose depths are checked separately.
unsigned DepthOfType(FREE_IMAGE_TYPE type)
{
    switch (type) {
    case FIT_UINT16:
    case FIT_INT16: return 16;
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT: return 32;
    case FIT_DOUBLE:
    case FIT_RGBA16: return 64;
    case FIT_RGB16: return 48;
    case FIT_RGBF: return 96;
    case FIT_COMPLEX:
    case FIT_RGBAF: return 128;
    default: return 0;
    }
}

bool KnownBitmapDepth(unsigned bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

}  // namespace

std::vector<std::byte> CopyToHandle(FIBITMAP* dib)
{
    if (!dib) return {};
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    const BITMAPINFOHEADER* header = FreeImage_GetInfoHeader(dib);
    // Masks travel with bit-field images (16-bit 555/565): without them a
    // 565 image would come back read as 555.
    const bool masks = type == FIT_BITMAP && header->biCompression == kBiBitfields;
    const std::size_t colours = FreeImage_GetColorsUsed(dib);
    const std::size_t rows = std::size_t(FreeImage_GetPitch(dib)) * FreeImage_GetHeight(dib);
    const std::size_t paletteOffset = kDibHeaderSize + (masks ? kMaskBytes : 0);
    // Example: an 8-bit 3 × 2 image with 256 colours gives 40 + 1024 + 2 × 4 = 1072 bytes.
    std::vector<std::byte> block(paletteOffset + 4 * colours + rows);

    static_assert(sizeof(BITMAPINFOHEADER) == kDibHeaderSize);
    std::memcpy(block.data(), header, kDibHeaderSize);
    // The length field is forced to 40 because masks and table are placed right after 40 bytes,
    // and a reader finds them from this field.
    WriteU32(block.data(), kDibHeaderSize);
    // Offset 16 is the compression field; the marker lets ReadDibLayout restore the type and check
    // its depth.
    if (type != FIT_BITMAP) WriteU32(block.data() + 16, kDibTypeMarkerBase + unsigned(type));
    if (masks) {
        WriteU32(block.data() + 40, FreeImage_GetRedMask(dib));
        WriteU32(block.data() + 44, FreeImage_GetGreenMask(dib));
        WriteU32(block.data() + 48, FreeImage_GetBlueMask(dib));
    }
    if (colours) std::memcpy(block.data() + paletteOffset, FreeImage_GetPalette(dib), 4 * colours);
    if (rows) std::memcpy(block.data() + paletteOffset + 4 * colours, FreeImage_GetBits(dib), rows);
    return block;
}

std::optional<DibLayout> ReadDibLayout(std::span<const std::byte> block)
{
    const std::size_t size = block.size();
    if (size < kDibHeaderSize) return std::nullopt;
    const std::uint32_t headerSize = ReadU32(block, 0);
    if (headerSize < kDibHeaderSize || headerSize > size) return std::nullopt;

    DibLayout layout;
    layout.width = ReadI32(block, 4);
    const std::int32_t height = ReadI32(block, 8);
    // The depth is the 16-bit field at offset 14; the mask drops the two compression bytes the
    // 32-bit read also takes in.
    layout.bpp = ReadU32(block, 14) & 0xFFFF;
    const std::uint32_t compression = ReadU32(block, 16);
    layout.xPelsPerMeter = ReadI32(block, 24);
    layout.yPelsPerMeter = ReadI32(block, 28);
    const std::uint32_t colorsUsed = ReadU32(block, 32);
    layout.colorsImportant = ReadU32(block, 36);

    // The most negative height is refused because negating it would overflow.
    if (layout.width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    layout.topDown = height < 0;
    layout.height = layout.topDown ? -height : height;

    // The subtraction wraps for compressions of 255 or less, hence the first test; 256 gives
    // FIT_BITMAP, outside the range, and is refused below.
    const std::uint32_t marked = compression - kDibTypeMarkerBase;
    if (compression > kDibTypeMarkerBase && marked >= FIT_UINT16 && marked <= FIT_RGBAF) {
        layout.type = static_cast<FREE_IMAGE_TYPE>(marked);
        if (layout.bpp != DepthOfType(layout.type)) return std::nullopt;
    } else {
        // Run-length or embedded JPEG/PNG data is not rows of pixels.
        if (!KnownBitmapDepth(layout.bpp)) return std::nullopt;
        if (compression != kBiRgb && compression != kBiBitfields) return std::nullopt;
        if (compression == kBiBitfields && layout.bpp != 16 && layout.bpp != 32) return std::nullopt;
    }

    // A 40-byte header is followed by its masks; the longer versions hold
    // them inside the header.
    std::size_t offset = headerSize;
    // Masks are read at offsets 40 to 51 whatever the header length, so at least 52 bytes are
    // required.
    if (layout.type == FIT_BITMAP && compression == kBiBitfields) {
        if (size < kDibHeaderSize + kMaskBytes) return std::nullopt;
        layout.redMask = ReadU32(block, 40);
        layout.greenMask = ReadU32(block, 44);
        layout.blueMask = ReadU32(block, 48);
        if (headerSize == kDibHeaderSize) offset += kMaskBytes;
    } else if (layout.type == FIT_BITMAP && layout.bpp == 16) {
        // Without masks a 16-bit image is taken as 555 and deeper ones get the library's RGB
        // masks; other types keep masks of 0.
        layout.redMask = FI16_555_RED_MASK;
        layout.greenMask = FI16_555_GREEN_MASK;
        layout.blueMask = FI16_555_BLUE_MASK;
    } else if (layout.type == FIT_BITMAP && layout.bpp >= 24) {
        layout.redMask = FI_RGBA_RED_MASK;
        layout.greenMask = FI_RGBA_GREEN_MASK;
        layout.blueMask = FI_RGBA_BLUE_MASK;
    }

    // Example: 8 bits with colours used 0 means 256 entries, 1024 bytes; 300 entries are refused.
    // Above 8 bits the entries are skipped, not kept.
    std::uint64_t tableEntries = colorsUsed;
    if (layout.bpp <= 8) {
        const std::uint64_t full = std::uint64_t(1) << layout.bpp;
        if (tableEntries == 0) tableEntries = full;
        if (tableEntries > full) return std::nullopt;
        layout.paletteEntries = unsigned(tableEntries);
    }
    layout.paletteOffset = offset;
    if (tableEntries * 4 > size - offset) return std::nullopt;
    offset += std::size_t(tableEntries * 4);

    // Rows round up to 32 bits: 3 pixels at 24 bits take (72 + 31) / 32 × 4 = 12 bytes.
    layout.pitch = std::size_t((std::uint64_t(layout.width) * layout.bpp + 31) / 32 * 4);
    const std::size_t remaining = size - offset;
    // Pitch is at least 4, so the division is defined, and dividing avoids multiplying height by
    // pitch.
    if (layout.pitch > remaining || std::size_t(layout.height) > remaining / layout.pitch)
        return std::nullopt;
    layout.pixelOffset = offset;
    return layout;
}

pixels::BitmapPtr AllocateFromDib(std::span<const std::byte> block, const DibLayout& layout)
{
    pixels::BitmapPtr dib(FreeImage_AllocateT(layout.type, layout.width, layout.height, int(layout.bpp),
                                              layout.redMask, layout.greenMask, layout.blueMask));
    // A library pitch other than the block's would put the row copies below out of line, so the
    // image is dropped.
    if (!dib || FreeImage_GetPitch(dib.get()) != layout.pitch) return nullptr;

    if (layout.type == FIT_BITMAP && layout.bpp <= 8) {
        RGBQUAD* palette = FreeImage_GetPalette(dib.get());
        const unsigned entries = 1u << layout.bpp;
        // The grey ramp fills entries the block leaves out: a 4-bit block with 2 colours sets
        // entries 0 and 1, and entry 5 stays (5, 5, 5).
        for (unsigned i = 0; i < entries; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        std::memcpy(palette, block.data() + layout.paletteOffset,
                    4 * std::size_t(layout.paletteEntries));
    }

    BITMAPINFOHEADER* header = FreeImage_GetInfoHeader(dib.get());
    header->biXPelsPerMeter = layout.xPelsPerMeter;
    header->biYPelsPerMeter = layout.yPelsPerMeter;
    header->biClrImportant = layout.colorsImportant;

    BYTE* bits = FreeImage_GetBits(dib.get());
    const std::byte* rows = block.data() + layout.pixelOffset;
    for (int y = 0; y < layout.height; ++y) {
        // The library keeps rows bottom-up, so a top-down block is flipped: with height 3, image
        // row 0 takes block row 2.
        const int from = layout.topDown ? layout.height - 1 - y : y;
        std::memcpy(bits + std::size_t(y) * layout.pitch, rows + std::size_t(from) * layout.pitch,
                    layout.pitch);
    }
    return dib;
}

pixels::BitmapPtr CopyFromHandle(std::span<const std::byte> block)
{
    const std::optional<DibLayout> layout = ReadDibLayout(block);
    return layout ? AllocateFromDib(block, *layout) : nullptr;
}

}  // namespace document
