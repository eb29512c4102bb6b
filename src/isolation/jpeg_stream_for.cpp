#include "isolation/jpeg_stream_for.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace isolation {
namespace {

// The library's writer puts these markers in this order, each cut into
// pieces of at most the sizes below (which keep every marker within the
// 65533 bytes a marker holds).
constexpr int kComment = 0xfe;     // JPEG_COM
constexpr int kExifOrXmp = 0xe1;   // JPEG_APP0 + 1
constexpr int kIccProfile = 0xe2;  // JPEG_APP0 + 2
constexpr std::size_t kCommentPiece = 65533;
constexpr std::size_t kIccPiece = 65519;
constexpr std::size_t kXmpOrExifPiece = 65504;
// With its terminating zero, as the writer copies it.
constexpr std::string_view kIccSignature{"ICC_PROFILE\0", 12};
constexpr std::string_view kXmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kExifSignature{"Exif\0\0", 6};

std::vector<std::byte> Bytes(std::string_view prefix, const void* data, std::size_t size)
{
    std::vector<std::byte> out(prefix.size() + size);
    // memcpy() must not be given a null pointer, even for no bytes.
    if (!prefix.empty()) std::memcpy(out.data(), prefix.data(), prefix.size());
    if (size) std::memcpy(out.data() + prefix.size(), data, size);
    return out;
}

FITAG* Tag(FIBITMAP* dib, FREE_IMAGE_MDMODEL model, const char* key)
{
    FITAG* tag = nullptr;
    FreeImage_GetMetadata(model, dib, key, &tag);
    return tag;
}

// The comment tag, written up to its first zero byte. False when it has
// none within its length: the library's writer would read on past it.
bool AddComment(FIBITMAP* dib, std::vector<JpegStream::Marker>& markers)
{
    FITAG* tag = Tag(dib, FIMD_COMMENTS, "Comment");
    if (!tag || !FreeImage_GetTagValue(tag)) return true;
    const auto* value = static_cast<const char*>(FreeImage_GetTagValue(tag));
    if (!std::memchr(value, 0, FreeImage_GetTagLength(tag))) return false;
    const std::size_t length = std::strlen(value);
    for (std::size_t at = 0; at < length; at += kCommentPiece)
        markers.push_back({kComment, Bytes({}, value + at, std::min(length - at, kCommentPiece))});
    return true;
}

void AddIccProfile(FIBITMAP* dib, std::vector<JpegStream::Marker>& markers)
{
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(dib);
    if (!profile->size || !profile->data) return;
    const std::size_t size = profile->size;
    const auto* data = static_cast<const std::byte*>(profile->data);
    // The count is the writer's (one more than needed when the size is a
    // multiple of a piece), both bytes wrap as its do.
    const auto count = static_cast<unsigned char>(size / kIccPiece + 1);
    for (std::size_t at = 0; at < size; at += kIccPiece) {
        const char numbering[2] = {char(static_cast<unsigned char>(at / kIccPiece + 1)), char(count)};
        std::string prefix(kIccSignature);
        prefix.append(numbering, 2);
        markers.push_back({kIccProfile, Bytes(prefix, data + at, std::min(size - at, kIccPiece))});
    }
}

void AddXmp(FIBITMAP* dib, std::vector<JpegStream::Marker>& markers)
{
    FITAG* tag = Tag(dib, FIMD_XMP, "XMLPacket");
    if (!tag || !FreeImage_GetTagValue(tag)) return;
    const auto* value = static_cast<const std::byte*>(FreeImage_GetTagValue(tag));
    const std::size_t length = FreeImage_GetTagLength(tag);
    for (std::size_t at = 0; at < length; at += kXmpOrExifPiece)
        markers.push_back(
            {kExifOrXmp, Bytes(kXmpSignature, value + at, std::min(length - at, kXmpOrExifPiece))});
}

// The raw Exif block, written as it is when it starts as an Exif block
// does. False when it is too short to tell: the writer would compare bytes
// past its end.
bool AddExif(FIBITMAP* dib, std::vector<JpegStream::Marker>& markers)
{
    FITAG* tag = Tag(dib, FIMD_EXIF_RAW, "ExifRaw");
    if (!tag) return true;
    const auto* value = static_cast<const std::byte*>(FreeImage_GetTagValue(tag));
    const std::size_t length = FreeImage_GetTagLength(tag);
    if (!value || length < kExifSignature.size()) return false;
    if (std::memcmp(value, kExifSignature.data(), kExifSignature.size()) != 0) return true;
    for (std::size_t at = 0; at < length; at += kXmpOrExifPiece)
        markers.push_back({kExifOrXmp, Bytes({}, value + at, std::min(length - at, kXmpOrExifPiece))});
    return true;
}

// Dots per metre to the JFIF header's dots per inch, with the writer's
// rounding and its conversion to 16 bits (through a machine integer, which
// keeps the low bits of a value too large for them).
std::uint16_t DotsPerInch(unsigned dotsPerMetre)
{
    return std::uint16_t(std::int64_t(0.5 + 0.0254 * dotsPerMetre));
}

}  // namespace

std::optional<JpegStream> JpegStreamFor(FIBITMAP* dib, int flag)
{
    if (flag != JPEG_DEFAULT || !dib || !FreeImage_HasPixels(dib) ||
        FreeImage_GetImageType(dib) != FIT_BITMAP)
        return std::nullopt;
    JpegStream stream;
    const unsigned bpp = FreeImage_GetBPP(dib);
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(dib);
    if (bpp == 24 && colour == FIC_RGB)
        stream.components = 3;
    else if (bpp == 8 && colour == FIC_MINISBLACK)
        stream.components = 1;
    else
        return std::nullopt;
    stream.width = FreeImage_GetWidth(dib);
    stream.height = FreeImage_GetHeight(dib);
    if (stream.width > kJpegMaxSide || stream.height > kJpegMaxSide) return std::nullopt;
    if (FreeImage_GetThumbnail(dib) || FreeImage_GetMetadataCount(FIMD_IPTC, dib)) return std::nullopt;
    stream.xDensity = DotsPerInch(FreeImage_GetDotsPerMeterX(dib));
    stream.yDensity = DotsPerInch(FreeImage_GetDotsPerMeterY(dib));
    if (!AddComment(dib, stream.markers)) return std::nullopt;
    AddIccProfile(dib, stream.markers);
    AddXmp(dib, stream.markers);
    if (!AddExif(dib, stream.markers)) return std::nullopt;
    std::size_t total = 0;
    for (const JpegStream::Marker& marker : stream.markers) total += marker.data.size();
    if (total > kJpegMaxMarkerBytes) return std::nullopt;
    return stream;
}

}  // namespace isolation
