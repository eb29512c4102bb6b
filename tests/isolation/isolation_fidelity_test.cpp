// A bitmap decoded in the helper and rebuilt here must be indistinguishable
// from the one the library returns in-process, for every depth and type the
// library loads and for everything that travels with the pixels.
#include "support/metadata_tags.h"
#include "support/bitmap_compare.h"
#include "document/in_process_decoder.h"
#include "isolation/isolated_decoder.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using document::LoadStatus;
using pixels::BitmapPtr;
using test_support::MakeColour;
using test_support::MakePalette;
using test_support::MakeTyped;
using test_support::Rgb;

// Stores `text` as an ASCII tag whose count includes the terminating NUL, so "fixture" is stored
// as 8 bytes, with `id` as the tag's numeric ID.
void SetText(FIBITMAP* dib, FREE_IMAGE_MDMODEL model, const char* key, WORD id, const std::string& text)
{
    test_support::SetTag(dib, model, key, FIDT_ASCII, text.c_str(), DWORD(text.size() + 1), id);
}

// A minimal little-endian Exif block: Make in the main directory, the date
// taken in the Exif sub-directory.
std::vector<BYTE> ExifBlock()
{
    // Six bytes of "Exif\0\0", then the TIFF header; TIFF offsets count from the 'I' at index 6,
    // so the main directory at 8 sits at index 14. It takes 2 + 2×12 + 4 = 30 bytes and ends at
    // offset 38, where Make goes. Make's 10 bytes (8 characters, NUL, pad) end at 48, where the
    // Exif directory starts. That directory takes 2 + 12 + 4 = 18 bytes, which puts the date at
    // 66.
    std::vector<BYTE> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    // Both writers put the low byte first, matching the "II" little-endian header.
    auto u16 = [&](unsigned v) {
        b.push_back(BYTE(v));
        b.push_back(BYTE(v >> 8));
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Entry count of the main directory; each entry is tag, type, count, value or offset.
    u16(2);
    u16(0x010F), u16(2), u32(9), u32(38);  // Make, ASCII, at 38
    u16(0x8769), u16(4), u32(1), u32(48);  // Exif directory at 48
    // A zero next-directory offset ends the chain after the main directory.
    u32(0);
    for (char c : std::string("DIPBench")) b.push_back(BYTE(c));
    // The terminator plus one pad byte, so the Exif directory starts at the offset 48 promised
    // above.
    b.push_back(0), b.push_back(0);
    // The Exif sub-directory holds one entry; its zero next offset follows the entry.
    u16(1);
    u16(0x9003), u16(2), u32(20), u32(66);  // DateTimeOriginal, at 66
    u32(0);
    for (char c : std::string("2024:01:02 03:04:05")) b.push_back(BYTE(c));
    b.push_back(0);
    return b;
}

// Attaches everything the comparison must carry besides pixels: a comment, IPTC, XMP, a raw Exif
// block, an ICC profile, resolution and, if asked, a thumbnail. The same bitmap is returned, now
// holding these.
BitmapPtr WithMetadata(BitmapPtr dib, bool thumbnail)
{
    FIBITMAP* d = dib.get();
    SetText(d, FIMD_COMMENTS, "Comment", 0, "opened in a sandbox");
    SetText(d, FIMD_IPTC, "ObjectName", 0x0205, "fixture");
    SetText(
        d, FIMD_XMP, "XMLPacket", 0,
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"x\"/>"
        "</rdf:RDF></x:xmpmeta>");
    const std::vector<BYTE> exif = ExifBlock();
    test_support::SetTag(d, FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE, exif.data(), DWORD(exif.size()));
    std::vector<BYTE> icc(300);
    // Fills the profile with i*7+3 reduced to a byte, e.g. i = 40 gives 283, stored as 27.
    // MetadataFixturesCarryWhatTheyShould checks the size of 300 after a decode.
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = BYTE(i * 7 + 3);
    FreeImage_CreateICCProfile(d, icc.data(), long(icc.size()));
    // The X value is checked after decoding in MetadataFixturesCarryWhatTheyShould.
    FreeImage_SetDotsPerMeterX(d, 11811);
    FreeImage_SetDotsPerMeterY(d, 3780);
    // Only the JPEG fixtures ask for a thumbnail; the TIFF one passes false.
    if (thumbnail) {
        BitmapPtr small =
            MakeColour(8, 6, 24, [](unsigned x, unsigned y) { return Rgb(x * 30, y * 40, 99); });
        FreeImage_SetThumbnail(d, small.get());
    }
    return dib;
}

// 37 × 23 pixels; the fourth value is the alpha used at 32 bits.
BitmapPtr Colour(unsigned bpp)
{
    return MakeColour(37, 23, bpp,
                      [](unsigned x, unsigned y) { return Rgb(x * 7, y * 11, (x + y) * 3, x * 9); });
}

BitmapPtr Palette(unsigned bpp)
{
    // Each index is x*3+y truncated to a byte.
    return MakePalette(37, 23, bpp, [](unsigned x, unsigned y) { return std::uint8_t(x * 3 + y); });
}

// An 8-bit palette image with five transparency entries and a background colour, shared by the PNG
// and GIF fixtures.
BitmapPtr TransparentPalette()
{
    BitmapPtr dib = Palette(8);
    BYTE table[5] = {0, 64, 128, 200, 255};
    FreeImage_SetTransparencyTable(dib.get(), table, 5);
    RGBQUAD background = Rgb(10, 20, 30);
    FreeImage_SetBackgroundColor(dib.get(), &background);
    return dib;
}

// `file` names the fixture inside the temporary folder and `make` builds what is written there.
// `flag` goes to both decoders at load time and `saveFlag` goes to the save.
struct Fixture {
    const char* file;
    std::function<BitmapPtr()> make;
    int flag = 0;
    int saveFlag = 0;
};

// Rebuilt on each call: SetUpTestSuite uses `make` to write the files, while the tests use only
// `file` and `flag`.
std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> list = {
        {"palette1.bmp", [] { return Palette(1); }},
        {"palette4.bmp", [] { return Palette(4); }},
        {"palette8.bmp", [] { return Palette(8); }},
        {"rgb565.bmp", [] { return BitmapPtr(FreeImage_ConvertTo16Bits565(Colour(24).get())); }},
        {"rgb555.bmp", [] { return BitmapPtr(FreeImage_ConvertTo16Bits555(Colour(24).get())); }},
        {"rgb24.bmp", [] { return Colour(24); }},
        {"rgba32.png", [] { return Colour(32); }},
        {"rgba32.tga", [] { return Colour(32); }},
        {"transparent.png", TransparentPalette},
        {"transparent.gif", TransparentPalette},
        {"grey16.png", [] { return MakeTyped(FIT_UINT16, 37, 23); }},
        {"grey16.tif", [] { return MakeTyped(FIT_UINT16, 37, 23); }},
        {"int16.tif", [] { return MakeTyped(FIT_INT16, 37, 23); }},
        {"uint32.tif", [] { return MakeTyped(FIT_UINT32, 37, 23); }},
        {"int32.tif", [] { return MakeTyped(FIT_INT32, 37, 23); }},
        {"rgb16.tif", [] { return MakeTyped(FIT_RGB16, 37, 23); }},
        {"rgba16.tif", [] { return MakeTyped(FIT_RGBA16, 37, 23); }},
        {"rgba16.png", [] { return MakeTyped(FIT_RGBA16, 37, 23); }},
        {"float.tif", [] { return MakeTyped(FIT_FLOAT, 37, 23); }},
        {"double.tif", [] { return MakeTyped(FIT_DOUBLE, 37, 23); }},
        {"rgbf.tif", [] { return MakeTyped(FIT_RGBF, 37, 23); }},
        {"rgbaf.tif", [] { return MakeTyped(FIT_RGBAF, 37, 23); }},
        {"rgbf.hdr", [] { return MakeTyped(FIT_RGBF, 37, 23); }},
        {"metadata.jpg", [] { return WithMetadata(Colour(24), true); }},
        {"metadata.tif", [] { return WithMetadata(Colour(24), false); }},
        {"metadata_header_only.jpg", [] { return WithMetadata(Colour(24), true); }, FIF_LOAD_NOPIXELS},
        {"cmyk_raw.tif", [] { return WithMetadata(Colour(32), false); }, TIFF_CMYK, TIFF_CMYK},
    };
    // Added only where TIFF can store complex data; setup and tests call this same function, so
    // they always agree on the list.
    if (FreeImage_FIFSupportsExportType(FIF_TIFF, FIT_COMPLEX))
        list.push_back({"complex.tif", [] { return MakeTyped(FIT_COMPLEX, 37, 23); }});
    return list;
}

// Each test runs against a helper started for each decode and against the
// program's way, a helper started ahead and waiting.
class IsolationFidelity : public ::testing::TestWithParam<bool> {
protected:
    // With true the helper is started ahead and waits; with false nothing is started here.
    IsolationFidelity()
    {
        if (GetParam()) isolated_.StartAhead();
    }

    // Writes each fixture once for the whole suite. An ASSERT in a void function returns, so a
    // fixture that fails to build or save stops the writing of the fixtures after it.
    static void SetUpTestSuite()
    {
        folder_ = new test_support::TempDir;
        for (const Fixture& fixture : Fixtures()) {
            BitmapPtr dib = fixture.make();
            ASSERT_TRUE(dib) << fixture.file;
            ASSERT_TRUE(test_support::SaveAs(dib.get(), folder_->File(fixture.file), fixture.saveFlag))
                << fixture.file;
        }
    }
    static void TearDownTestSuite()
    {
        // Resetting to null keeps a later suite from seeing a dangling folder.
        delete folder_;
        folder_ = nullptr;
    }

    static test_support::TempDir* folder_;
    // Members are initialised before the constructor body runs, so StartAhead acts on a decoder
    // that already has its helper path.
    isolation::IsolatedDecoder isolated_{isolation::FindDecodeHelper("")};
};

test_support::TempDir* IsolationFidelity::folder_ = nullptr;

TEST_P(IsolationFidelity, FilesDecodeAsInProcess)
{
    // Without a helper path no isolated decode could run, so the test stops here.
    ASSERT_FALSE(isolated_.HelperPath().empty());
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.file);
        const std::string path = folder_->File(fixture.file);
        // Both sides decode the same file with the same flag and must load before their bitmaps
        // are compared.
        document::DecodeResult here = document::DecodeFile(path, fixture.flag);
        ASSERT_EQ(here.status, LoadStatus::kLoaded);
        document::DecodeResult there = isolated_.Decode(path, fixture.flag);
        ASSERT_EQ(there.status, LoadStatus::kLoaded);
        // For metadata_header_only.jpg both sides load with FIF_LOAD_NOPIXELS, so the comparison
        // covers the header and metadata.
        test_support::ExpectSameBitmap(here.bitmap.get(), there.bitmap.get());
    }
}

TEST_P(IsolationFidelity, MetadataFixturesCarryWhatTheyShould)
{
    // Guards the round trip above against fixtures that lost their metadata
    // on the way to disk and so would compare nothing.
    document::DecodeResult jpeg = isolated_.Decode(folder_->File("metadata.jpg"), 0);
    ASSERT_EQ(jpeg.status, LoadStatus::kLoaded);
    FIBITMAP* dib = jpeg.bitmap.get();
    // FIMD_EXIF_MAIN and FIMD_EXIF_EXIF are filled by parsing the raw block: Make from the main
    // directory and the date from the Exif sub-directory.
    for (FREE_IMAGE_MDMODEL model :
         {FIMD_COMMENTS, FIMD_IPTC, FIMD_XMP, FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_RAW})
        EXPECT_GT(FreeImage_GetMetadataCount(model, dib), 0u) << "model " << model;
    // These values are the ones WithMetadata set: a 300-byte profile and an X resolution of 11811.
    EXPECT_EQ(FreeImage_GetICCProfile(dib)->size, 300);
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(dib), 11811u);
    EXPECT_NE(FreeImage_GetThumbnail(dib), nullptr);
}

TEST_P(IsolationFidelity, MemoryDecodesAsInProcess)
{
    std::ifstream in(folder_->File("transparent.png"), std::ios::binary);
    // Reads the whole file, so the same bytes go to both decoders.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
    document::DecodeResult here = document::DecodeBuffer(data, bytes.size(), 0);
    document::DecodeResult there = isolated_.DecodeMemory(data, bytes.size(), 0);
    ASSERT_EQ(here.status, LoadStatus::kLoaded);
    ASSERT_EQ(there.status, LoadStatus::kLoaded);
    test_support::ExpectSameBitmap(here.bitmap.get(), there.bitmap.get());

    // sizeof counts the terminating NUL, so 26 bytes go to the decoders.
    const char garbage[] = "this is no picture at all";
    // The zero-length case checks that an empty buffer also gives the same status on both sides.
    for (std::size_t size : {sizeof garbage, std::size_t(0)}) {
        SCOPED_TRACE(size);
        const auto* junk = reinterpret_cast<const std::byte*>(garbage);
        // Each DecodeMemory call runs a separate decode; both calls must report the in-process
        // status, which must be kNotIdentified.
        EXPECT_EQ(isolated_.DecodeMemory(junk, size, 0).status,
                  document::DecodeBuffer(junk, size, 0).status);
        EXPECT_EQ(isolated_.DecodeMemory(junk, size, 0).status, LoadStatus::kNotIdentified);
    }
}

INSTANTIATE_TEST_SUITE_P(Helpers, IsolationFidelity, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The parameter names the test instances, e.g.
                             // Helpers/IsolationFidelity.FilesDecodeAsInProcess/Waiting.
                             return info.param ? "Waiting" : "StartedPerDecode";
                         });

}  // namespace
