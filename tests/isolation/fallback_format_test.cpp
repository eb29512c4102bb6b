// Which inputs make the helper load a fallback reader, told from their
// first bytes.
#include "isolation/helper/fallback_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using isolation::FallbackFormat;

// Little-endian four bytes; 54 becomes 0x36 followed by three zero bytes.
std::string Le32(unsigned value)
{
    return {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
            char(value >> 24)};
}

// A bitmap file header and the start of an info header of `infoSize` bytes
// with `compression`: what the sniffer looks at.
std::string BitmapHead(unsigned infoSize, unsigned compression)
{
    // The fields are the signature, file size 1000, reserved, pixel offset 54, then the info
    // header's size, width 4, height 4, one plane, 24 bits and `compression`, padded with 30 zero
    // bytes to 64 bytes in all.
    return "BM" + Le32(1000) + Le32(0) + Le32(54) + Le32(infoSize) + Le32(4) + Le32(4) +
           std::string("\x01\x00\x18\x00", 4) + Le32(compression) + std::string(30, '\0');
}

std::string Ftyp(const std::string& major, const std::string& compatible)
{
    // The box size is 16 plus the brand list: four bytes each for size, "ftyp", major brand and
    // minor version. "mif1heic" gives 24, and only the low byte is written.
    return std::string("\0\0\0", 3) + char(16 + compatible.size()) + "ftyp" + major + Le32(0) +
           compatible;
}

FallbackFormat Sniff(const std::string& head)
{
    // The sniffer gets a byte view over the string's own storage, so `head` must outlive the call.
    return isolation::SniffFallbackFormat(
        {reinterpret_cast<const std::byte*>(head.data()), head.size()});
}

TEST(FallbackFormat, FirstBytesChooseTheReader)
{
    // Each case carries its name, which is streamed into the failure message to identify which
    // case failed.
    const struct {
        const char* what;
        std::string head;
        FallbackFormat expected;
    } cases[] = {
        {"HEIC", Ftyp("heic", "mif1heic"), FallbackFormat::kHeif},
        {"HEIF by compatible brand", Ftyp("xxxx", "mif1"), FallbackFormat::kHeif},
        {"AVIF", Ftyp("avif", "mif1miafMA1B"), FallbackFormat::kHeif},
        {"AVIF sequence", Ftyp("avis", ""), FallbackFormat::kHeif},
        {"MP4 video", Ftyp("isom", "iso2avc1mp41"), FallbackFormat::kNone},
        // A brand past the box's own end belongs to something else.
        {"brand beyond the box", std::string("\0\0\0\x10", 4) + "ftypisom" + Le32(0) + "heic",
         FallbackFormat::kNone},
        {"JPEG XL code stream", std::string("\xFF\x0A\x01\x02", 4), FallbackFormat::kJpegXl},
        {"JPEG XL container", std::string("\0\0\0\x0CJXL \x0D\x0A\x87\x0A\0\0", 14),
         FallbackFormat::kJpegXl},
        {"JPEG", std::string("\xFF\xD8\xFF\xE0", 4), FallbackFormat::kNone},
        {"BMP V5 header", BitmapHead(124, 0), FallbackFormat::kBmpVariant},
        {"BMP V4 header", BitmapHead(108, 3), FallbackFormat::kBmpVariant},
        {"BMP V3 with alpha masks", BitmapHead(56, 3), FallbackFormat::kBmpVariant},
        {"BMP bit fields", BitmapHead(40, 3), FallbackFormat::kBmpVariant},
        {"BMP alpha bit fields", BitmapHead(40, 6), FallbackFormat::kBmpVariant},
        {"plain BMP", BitmapHead(40, 0), FallbackFormat::kNone},
        {"plain BMP RLE8", BitmapHead(40, 1), FallbackFormat::kBmpVariant},
        {"plain BMP RLE4", BitmapHead(40, 2), FallbackFormat::kNone},
        {"OS/2 BMP", BitmapHead(12, 0), FallbackFormat::kNone},
        {"OS/2 2.x BMP", BitmapHead(64, 0), FallbackFormat::kNone},
        {"OS/2 2.x BMP RLE8", BitmapHead(64, 1), FallbackFormat::kBmpVariant},
        {"too short for a bitmap header", std::string("BM\x10\x00", 4), FallbackFormat::kNone},
        {"empty", std::string(), FallbackFormat::kNone},
        {"too short for ftyp",
         std::string("\0\0\0\x0c"
                     "ftyp",
                     8),
         FallbackFormat::kNone},
    };
    // EXPECT rather than ASSERT, so one wrong case does not hide the rest.
    for (const auto& c : cases) {
        EXPECT_EQ(Sniff(c.head), c.expected) << c.what;
    }
}

TEST(FallbackFormat, EachFallbackFormatHasItsOwnModule)
{
    // kNone maps to no module, signalled by a null name rather than an empty string.
    EXPECT_EQ(isolation::FallbackModuleName(FallbackFormat::kNone), nullptr);
    EXPECT_STREQ(isolation::FallbackModuleName(FallbackFormat::kHeif), "dipbench-read-heif.so");
    EXPECT_STREQ(isolation::FallbackModuleName(FallbackFormat::kJpegXl), "dipbench-read-jxl.so");
    EXPECT_STREQ(isolation::FallbackModuleName(FallbackFormat::kBmpVariant), "dipbench-read-bmp.so");
}

}  // namespace
