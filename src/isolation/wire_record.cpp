#include "isolation/wire_record.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace isolation {
namespace {

constexpr std::uint32_t kModelCount = FIMD_EXIF_RAW + 1;

bool IsFlag(std::uint32_t value)
{
    return value <= 1;
}

// The depths the library allocates for each type; it picks the depth itself
// for every type but FIT_BITMAP.
bool DepthFits(std::uint32_t type, std::uint32_t bpp)
{
    switch (FREE_IMAGE_TYPE(type)) {
    case FIT_BITMAP: return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    case FIT_UINT16:
    case FIT_INT16: return bpp == 16;
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT: return bpp == 32;
    case FIT_DOUBLE: return bpp == 64;
    case FIT_COMPLEX: return bpp == 128;
    case FIT_RGB16: return bpp == 48;
    case FIT_RGBA16: return bpp == 64;
    case FIT_RGBF: return bpp == 96;
    case FIT_RGBAF: return bpp == 128;
    default: return false;
    }
}

// The masks the library reports: its standard 24- and 32-bit order, one of
// its two 16-bit layouts (the only ones its 16-bit routines understand), and
// none for every other shape.
bool MasksFit(const BitmapShape& shape)
{
    const auto are = [&](std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
        return shape.red == red && shape.green == green && shape.blue == blue;
    };
    if (shape.type != FIT_BITMAP) return are(0, 0, 0);
    switch (shape.bpp) {
    case 16:
        return are(FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK) ||
               are(FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK);
    case 24:
    case 32: return are(FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    default: return are(0, 0, 0);
    }
}

const char* CheckTag(const WireTag& tag)
{
    if (tag.model >= kModelCount) return "tag model";
    if (!tag.hasKey) return "tag key";
    if (tag.id > 0xFFFF) return "tag id";
    if (tag.type > FIDT_IFD8) return "tag type";
    // Whether the value's length agrees with count and type the library
    // checks itself when it takes the value.
    return nullptr;
}

const char* CheckOne(const WireRecord& record, std::uint64_t& pixelBytesLeft, bool isThumbnail)
{
    const BitmapShape& shape = record.shape;
    if (shape.type < FIT_BITMAP || shape.type > FIT_RGBAF) return "type";
    if (shape.width == 0 || shape.width > INT_MAX) return "width";
    if (shape.height == 0 || shape.height > INT_MAX) return "height";
    if (!DepthFits(shape.type, shape.bpp)) return "depth";
    if (!MasksFit(shape)) return "masks";
    // Only the image's own pixels come down the pipe, never a thumbnail's.
    const bool streamed = record.hasPixels == kPixelsStreamed && !isThumbnail;
    if (!IsFlag(record.hasPixels) && !streamed) return "pixels flag";
    if (record.hasPixels) {
        const std::uint64_t bytes = PixelBytes(shape);
        if (bytes > pixelBytesLeft) return "size";
        pixelBytesLeft -= bytes;
        if (record.pitch != PitchOf(shape.width, shape.bpp)) return "pitch";
        if (record.pixels.size != (streamed ? 0 : bytes)) return "pixels";
    }
    const bool palettized = shape.type == FIT_BITMAP && shape.bpp <= 8;
    const std::uint32_t colours = palettized ? 1u << shape.bpp : 0;
    if (record.colours != colours || record.palette.size() != colours * sizeof(RGBQUAD))
        return "palette";
    if (record.transparencyCount > (palettized ? 256u : 0u) ||
        record.transparencyTable.size() != record.transparencyCount)
        return "transparency";
    if (!IsFlag(record.isTransparent)) return "transparent flag";
    if (!IsFlag(record.hasBackground)) return "background flag";
    if (record.iccFlags > 0xFFFF) return "profile flags";
    for (const WireTag& tag : record.tags)
        if (const char* fault = CheckTag(tag)) return fault;
    if (!IsFlag(record.hasThumbnail) || bool(record.hasThumbnail) != bool(record.thumbnail))
        return "thumbnail flag";
    if (record.thumbnail) {
        // The library keeps one level of thumbnails.
        if (isThumbnail) return "thumbnail flag";
        if (const char* fault = CheckOne(*record.thumbnail, pixelBytesLeft, true)) return fault;
    }
    return nullptr;
}

}  // namespace

BitmapShape ShapeOf(FIBITMAP* dib)
{
    BitmapShape shape;
    shape.type = std::uint32_t(FreeImage_GetImageType(dib));
    shape.width = FreeImage_GetWidth(dib);
    shape.height = FreeImage_GetHeight(dib);
    shape.bpp = FreeImage_GetBPP(dib);
    shape.red = FreeImage_GetRedMask(dib);
    shape.green = FreeImage_GetGreenMask(dib);
    shape.blue = FreeImage_GetBlueMask(dib);
    return shape;
}

std::uint64_t PitchOf(std::uint32_t width, std::uint32_t bpp)
{
    // No depth exceeds 128 bits; a larger claim still gives a huge row, never a wrapped one.
    const std::uint64_t line = (std::uint64_t(width) * std::min<std::uint32_t>(bpp, 256) + 7) / 8;
    return (line + 3) & ~std::uint64_t(3);
}

std::uint64_t PixelBytes(const BitmapShape& shape)
{
    // Saturates: any claim beyond 64 bits is simply too large.
    const std::uint64_t pitch = PitchOf(shape.width, shape.bpp);
    if (shape.height != 0 && pitch > std::numeric_limits<std::uint64_t>::max() / shape.height)
        return std::numeric_limits<std::uint64_t>::max();
    return pitch * shape.height;
}

const char* CheckRecord(const WireRecord& record, std::uint64_t maxPixelBytes)
{
    std::uint64_t left = maxPixelBytes;
    return CheckOne(record, left, false);
}

}  // namespace isolation
