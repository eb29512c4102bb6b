/*
 * Makes the JPEG inputs for the row-decoder tests and the tools to inspect and load them. Files
 * come from the library's JPEG writer through a memory stream, or from libjpeg directly for
 * settings that writer lacks, such as 4:4:0 sampling, restart intervals, arithmetic coding or one
 * scan per component. Every pixel and every garbage byte derives from the deterministic Noise, so
 * each file is the same on every run. Decode wraps DecodeJpegRows: it records the layout and the
 * rows and checks each callback as it arrives, and LoadFrom gives the library's own load from the
 * same FILE* for comparison.
 */
#include "isolation/jpeg_rows_fixtures.h"

#include "support/metadata_tags.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace jpeg_fixtures {
namespace {

std::uint8_t Noise(unsigned x, unsigned y, unsigned salt)
{
    // A multiplicative hash of position and salt; shifting by 13 and truncating to a byte keeps
    // only middle bits of the product.
    const unsigned h = (x * 2654435761u) ^ (y * 40503u + salt * 977u);
    return std::uint8_t(h >> 13);
}

// Smooth ramps with a little noise: both flat areas and detail.
std::uint8_t Level(unsigned x, unsigned y, unsigned salt)
{
    // The ramp plus up to 31 of noise wraps modulo 256 when converted to a byte. For example, with
    // x = 4, y = 2 and salt 0, the ramp is (12 + 10) / 2 = 11, to which the noise's low five bits
    // are added.
    return std::uint8_t((x * (3 + salt) + y * (5 + 2 * salt)) / 2 + (Noise(x, y, salt) & 31));
}

}  // namespace

pixels::BitmapPtr Photo(unsigned width, unsigned height)
{
    return test_support::MakeColour(width, height, 24, [](unsigned x, unsigned y) {
        // The three channels swap and offset the coordinates with different salts, so they differ
        // and the image is not grey.
        return test_support::Rgb(Level(x, y, 0), Level(y, x, 1), Level(x + y, x, 2));
    });
}

pixels::BitmapPtr GreyPhoto(unsigned width, unsigned height)
{
    return test_support::MakeGrey8(width, height, [](unsigned x, unsigned y) { return Level(x, y, 3); });
}

std::string SavedByLibrary(FIBITMAP* dib, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    std::string bytes;
    // A failed save leaves `bytes` empty; the memory stream is closed either way.
    if (FreeImage_SaveToMemory(FIF_JPEG, dib, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        // The acquired pointer belongs to the memory stream, so the bytes are copied before
        // FreeImage_CloseMemory.
        FreeImage_AcquireMemory(memory, &data, &size);
        bytes.assign(reinterpret_cast<const char*>(data), size);
    }
    FreeImage_CloseMemory(memory);
    return bytes;
}

std::string Colour(unsigned width, unsigned height, int flags)
{
    return SavedByLibrary(Photo(width, height).get(), flags);
}

std::string Grey(unsigned width, unsigned height, int flags)
{
    return SavedByLibrary(GreyPhoto(width, height).get(), flags);
}

const std::string& Plain()
{
    // Built on the first call and reused afterwards, so every damaged variant starts from
    // identical bytes.
    static const std::string bytes = Colour(64, 48, JPEG_QUALITYGOOD);
    return bytes;
}

std::string EncodedWithLibjpeg(const Encoding& encoding)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // A mistake in a test's settings ends the test program (libjpeg's own
    // error handler), which shows it plainly enough.
    cinfo.err = jpeg_std_error(&error);
    // libjpeg's memory destination grows its own buffer, and `out` and `outSize` hold it after
    // jpeg_finish_compress.
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = encoding.width;
    cinfo.image_height = encoding.height;
    cinfo.input_components = encoding.components;
    // Two components, or any other count, leave the input colour space unknown.
    cinfo.in_color_space = encoding.components == 1   ? JCS_GRAYSCALE
                           : encoding.components == 3 ? JCS_RGB
                           : encoding.components == 4 ? JCS_CMYK
                                                      : JCS_UNKNOWN;
    // jpeg_set_defaults derives the stored colour space and component settings from
    // in_color_space, so it must come after the input fields and before any overrides.
    jpeg_set_defaults(&cinfo);
    if (encoding.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, encoding.stored);
    // Only the luma factors change, so the chroma components keep libjpeg's default of 1×1. For
    // example, lumaH 1 with lumaV 2 gives 4:4:0.
    if (encoding.components == 3) {
        cinfo.comp_info[0].h_samp_factor = encoding.lumaH;
        cinfo.comp_info[0].v_samp_factor = encoding.lumaV;
    }
    cinfo.restart_interval = encoding.restartInterval;
    cinfo.restart_in_rows = encoding.restartInRows;
    cinfo.arith_code = encoding.arithmetic ? TRUE : FALSE;
    if (encoding.progressive) jpeg_simple_progression(&cinfo);
    // Static, because cinfo.scan_info only points at the array, which must stay alive through
    // compression. Four entries cover the largest component count of 4.
    static jpeg_scan_info scans[4];
    if (encoding.scanPerComponent) {
        // Each scan codes one component, coefficients 0 to 63, without successive approximation.
        // Set after jpeg_simple_progression, this replaces its script when both options are on.
        for (int c = 0; c < encoding.components; ++c) scans[c] = {1, {c, 0, 0, 0}, 0, 63, 0, 0};
        cinfo.scan_info = scans;
        cinfo.num_scans = encoding.components;
    }
    // Quality 85 with forced baseline tables.
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(encoding.width) * unsigned(encoding.components));
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) {
        for (unsigned x = 0; x < encoding.width; ++x)
            for (int c = 0; c < encoding.components; ++c)
                row[x * unsigned(encoding.components) + unsigned(c)] =
                    Level(x, cinfo.next_scanline, unsigned(c));
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied out before `out`, which the memory destination allocated, is released
    // with free.
    std::string bytes(reinterpret_cast<const char*>(out), outSize);
    std::free(out);
    return bytes;
}

void Dress(FIBITMAP* dib)
{
    const char comment[] = "a comment";
    // The count includes the NUL, so 10 bytes are stored.
    test_support::SetTag(dib, FIMD_COMMENTS, "Comment", FIDT_ASCII, comment, DWORD(sizeof comment));
    std::vector<unsigned char> icc(3000);
    // A 3000-byte profile of noise; ExpectExtras in the tests checks this size.
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = Noise(unsigned(i), 7, 1);
    FreeImage_CreateICCProfile(dib, icc.data(), long(icc.size()));
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
    test_support::SetTag(dib, FIMD_XMP, "XMLPacket", FIDT_ASCII, xmp.c_str(), DWORD(xmp.size() + 1));
    // "Exif\0\0", a little-endian TIFF header, and one directory: Make
    // ("Cam", inline) and Orientation (1).
    const unsigned char exif[] = {
        'E', 'x', 'i', 'f', 0,   0, 'I',  'I',  0x2A, 0, 8, 0, 0, 0, 2, 0, 0x0F, 0x01, 2, 0, 4, 0,
        0,   0,   'C', 'a', 'm', 0, 0x12, 0x01, 3,    0, 1, 0, 0, 0, 1, 0, 0,    0,    0, 0, 0, 0};
    test_support::SetTag(dib, FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE, exif, DWORD(sizeof exif));
}

void AddThumbnail(FIBITMAP* dib)
{
    const pixels::BitmapPtr thumbnail = Photo(12, 9);
    FreeImage_SetThumbnail(dib, thumbnail.get());
}

// Returns the first 0xFF followed by `code` anywhere in the bytes, including inside marker
// payloads.
std::size_t MarkerAt(const std::string& jpeg, unsigned char code)
{
    const char marker[2] = {char(0xFF), char(code)};
    return jpeg.find(std::string(marker, 2));
}

std::string ScanHeader(const std::string& jpeg)
{
    const std::size_t at = MarkerAt(jpeg, 0xDA);
    if (at == std::string::npos) return {};
    // The segment length is big-endian and counts its own two bytes but not the marker. For a
    // three-component scan header, the length 12 gives a 14-byte substring.
    const std::size_t length = (std::size_t(static_cast<unsigned char>(jpeg[at + 2])) << 8) |
                               static_cast<unsigned char>(jpeg[at + 3]);
    return jpeg.substr(at, 2 + length);
}

std::string Garbage(std::size_t count, unsigned seed, bool withFf)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = Noise(unsigned(i), seed, 5);
        // Without 0xFF no byte can begin a marker, so the decoder sees the garbage as data only.
        if (!withFf && b == 0xFF) b = 0x7F;
        bytes[i] = char(b);
    }
    return bytes;
}

FIBITMAP* LoadFrom(std::FILE* file, int flag)
{
    // Only read, seek and tell are set, as a load needs; the load starts from the file's current
    // position.
    FreeImageIO io{};
    io.read_proc = [](void* buffer, unsigned size, unsigned count, fi_handle handle) {
        return unsigned(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
    };
    io.seek_proc = [](fi_handle handle, long offset, int origin) {
        return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
    };
    io.tell_proc = [](fi_handle handle) { return std::ftell(static_cast<std::FILE*>(handle)); };
    return FreeImage_LoadFromHandle(FIF_JPEG, &io, file, flag);
}

Handed Decode(std::FILE* file)
{
    Handed handed;
    // The layout callback counts its calls and returns true so that decoding goes on.
    handed.result = isolation::DecodeJpegRows(
        file, JPEG_DEFAULT,
        [&](const isolation::JpegRowsLayout& layout) {
            ++handed.layoutCalls;
            handed.layout = layout;
            return true;
        },
        [&](const unsigned char* rows, unsigned count, std::size_t lineBytes) {
            EXPECT_EQ(handed.layoutCalls, 1) << "rows before the layout";
            EXPECT_GE(count, 1u);
            EXPECT_EQ(lineBytes, std::size_t(handed.layout.width) * handed.layout.bpp / 8);
            // Pieces stay within their bound unless one call of libjpeg's
            // rows (at most two) is longer.
            EXPECT_TRUE(count * lineBytes <= kPieceBytes || count <= 2)
                << count << " rows of " << lineBytes;
            handed.lineBytes = lineBytes;
            // Rows are appended in the order they arrive, so `handed.rows` runs from the top row
            // down.
            handed.rows.insert(handed.rows.end(), rows, rows + count * lineBytes);
            return true;
        },
        kPieceBytes);
    return handed;
}

}  // namespace jpeg_fixtures
