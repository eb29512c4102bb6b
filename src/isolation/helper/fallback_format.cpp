/*
 * Tells from an input's first bytes which of the helper's other readers it needs, and names that
 * reader's module. SniffFallbackFormat tries HEIF/AVIF, then JPEG XL, then the bitmap variants,
 * and the first match wins. Each test refuses a head too short for the offsets it reads, so a
 * short or empty head gives kNone.
 */
#include "isolation/helper/fallback_format.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace isolation {
namespace {

// Four bytes from `at`, least significant first: 28 00 00 00 gives 40, the usual info-header size.
std::uint32_t LittleEndian32(std::span<const std::byte> bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t(bytes[at + i]) << (8 * i);
    return value;
}

std::uint32_t BigEndian32(std::span<const std::byte> bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | std::uint32_t(bytes[at + i]);
    return value;
}

std::string_view Text(std::span<const std::byte> bytes, std::size_t at, std::size_t count)
{
    return {reinterpret_cast<const char*>(bytes.data()) + at, count};
}

bool IsHeif(std::span<const std::byte> head)
{
    // The box name follows the 4-byte box size, and the major brand follows the name at offset 8.
    if (head.size() < 12 || Text(head, 4, 4) != "ftyp") return false;
    constexpr std::array<std::string_view, 12> brands = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                                         "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    const auto known = [&](std::size_t at) {
        for (std::string_view brand : brands)
            if (Text(head, at, 4) == brand) return true;
        return false;
    };
    if (known(8)) return true;
    // The compatible brands follow the major brand and its version.
    const std::size_t boxEnd = std::min<std::size_t>(BigEndian32(head, 0), head.size());
    // A box size of 24 checks the brands at 16 and 20, and a size under 20 checks none; clamping
    // to the head keeps every read inside it.
    for (std::size_t at = 16; at + 4 <= boxEnd; at += 4)
        if (known(at)) return true;
    return false;
}

bool IsJpegXl(std::span<const std::byte> head)
{
    constexpr unsigned char codeStream[] = {0xFF, 0x0A};
    constexpr unsigned char container[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    return (head.size() >= sizeof codeStream &&
            std::memcmp(head.data(), codeStream, sizeof codeStream) == 0) ||
           (head.size() >= sizeof container &&
            std::memcmp(head.data(), container, sizeof container) == 0);
}

bool IsBmpVariant(std::span<const std::byte> head)
{
    // 34 bytes reach the end of the compression field at 30; the info-header size follows the
    // 14-byte file header.
    if (head.size() < 34 || Text(head, 0, 2) != "BM") return false;
    const std::uint32_t infoSize = LittleEndian32(head, 14);
    // An info header of any other size goes to the fallback whatever its compression.
    if (infoSize != 12 && infoSize != 40 && infoSize != 64) return true;
    const std::uint32_t compression = LittleEndian32(head, 30);
    constexpr std::uint32_t kRle8 = 1, kBitFields = 3, kAlphaBitFields = 6;
    // The library's 8-bit run-length reader fails on an end-of-line code
    // after the last row, which ImageMagick and most other writers put
    // there before the end-of-bitmap code (its 4-bit one takes it); it still
    // reads these files first.
    if (compression == kRle8) return infoSize != 12;
    // Bit fields go to the fallback only with the 40-byte header; with any other compression
    // FreeImage keeps the file.
    return infoSize == 40 && (compression == kBitFields || compression == kAlphaBitFields);
}

}  // namespace

FallbackFormat SniffFallbackFormat(std::span<const std::byte> head)
{
    if (IsHeif(head)) return FallbackFormat::kHeif;
    if (IsJpegXl(head)) return FallbackFormat::kJpegXl;
    if (IsBmpVariant(head)) return FallbackFormat::kBmpVariant;
    return FallbackFormat::kNone;
}

const char* FallbackModuleName(FallbackFormat format)
{
    switch (format) {
    case FallbackFormat::kHeif: return "dipbench-read-heif.so";
    case FallbackFormat::kJpegXl: return "dipbench-read-jxl.so";
    case FallbackFormat::kBmpVariant: return "dipbench-read-bmp.so";
    case FallbackFormat::kNone: break;
    }
    // kNone, and any value outside the enumerators, gives null, which the caller reads as no
    // module to load.
    return nullptr;
}

}  // namespace isolation
