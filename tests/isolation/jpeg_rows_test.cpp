/*
 * Checks that, for each file in kCases, the row decoder gives exactly the library's JPEG load. For
 * each case the bytes are written to a temporary file and loaded by the library while its messages
 * are captured. The row decoder then reads the same file, and its result and messages must match.
 * For files that load, a header-only load through LoadFrom supplies shape, palette and metadata,
 * Assemble fills it with the handed rows, and the result must equal the library's bitmap. The
 * message handler writes into the global g_messages, so SetUp installs it and TearDown removes it
 * for every case.
 */
#include "isolation/helper/jpeg_rows.h"

#include "isolation/jpeg_rows_fixtures.h"
#include "support/bitmap_compare.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The row decoder gives, for every file it takes, the library's load: its
// rows in a bitmap shaped by the library's header-only load (which brings
// the metadata) are the library's bitmap, and it fails where that load
// fails, with the same messages.
namespace {

using isolation::JpegRowsResult;
using jpeg_fixtures::Colour;
using jpeg_fixtures::Decode;
using jpeg_fixtures::FilePtr;
using jpeg_fixtures::Grey;
using jpeg_fixtures::Handed;
using jpeg_fixtures::Plain;
using pixels::BitmapPtr;

// Filled by RecordMessage and cleared by the test before each load, so every list holds the
// messages of one load only.
std::vector<std::string> g_messages;

void RecordMessage(FREE_IMAGE_FORMAT, const char* message)
{
    g_messages.emplace_back(message);
}

// The header-only load's bitmap with pixels: its shape, palette,
// resolution, ICC profile, metadata and thumbnail, and the rows bottom-up.
BitmapPtr Assemble(FIBITMAP* header, const Handed& handed)
{
    const unsigned width = FreeImage_GetWidth(header);
    const unsigned height = FreeImage_GetHeight(header);
    // Same image type, size, depth and colour masks as the header-only load, so the bitmaps can be
    // compared field by field.
    BitmapPtr dib(FreeImage_AllocateT(FreeImage_GetImageType(header), int(width), int(height),
                                      int(FreeImage_GetBPP(header)), FreeImage_GetRedMask(header),
                                      FreeImage_GetGreenMask(header), FreeImage_GetBlueMask(header)));
    if (!dib) return dib;
    // Grey files have a palette, which is copied; 24-bit colour has none and skips the copy.
    if (const unsigned colours = FreeImage_GetColorsUsed(header))
        std::memcpy(FreeImage_GetPalette(dib.get()), FreeImage_GetPalette(header),
                    colours * sizeof(RGBQUAD));
    FreeImage_CloneMetadata(dib.get(), header);
    const FIICCPROFILE* icc = FreeImage_GetICCProfile(header);
    // The ICC flags are copied even when the profile is empty, so they also take part in the
    // comparison.
    if (icc->size) FreeImage_CreateICCProfile(dib.get(), icc->data, long(icc->size));
    FreeImage_GetICCProfile(dib.get())->flags = icc->flags;
    FreeImage_SetThumbnail(dib.get(), FreeImage_GetThumbnail(header));
    for (unsigned y = 0; y < height && (y + 1) * handed.lineBytes <= handed.rows.size(); ++y)
        std::memcpy(FreeImage_GetScanLine(dib.get(), int(height - 1 - y)),
                    handed.rows.data() + y * handed.lineBytes, handed.lineBytes);
    return dib;
}

enum class Load { kLoads, kFails };
// What the file carries besides pixels (jpeg_fixtures::Dress, AddThumbnail).
enum class Extras { kNone, kMetadata, kMetadataAndThumbnail };

// `bytes` builds the file on demand, `load` says whether the library must load it, and `extras`
// says what metadata the library's bitmap must carry.
struct Case {
    const char* name;
    std::function<std::string()> bytes;
    Load load;
    Extras extras = Extras::kNone;
};

// The metadata is there to compare: a case that lost it would prove nothing.
void ExpectExtras(FIBITMAP* dib, Extras extras)
{
    // Two Exif main tags are expected, the Make and Orientation written by Dress. For kNone only
    // the absence of a thumbnail is checked.
    if (extras != Extras::kNone) {
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, dib), 1u);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, dib), 2u);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_RAW, dib), 1u);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_XMP, dib), 1u);
        EXPECT_EQ(FreeImage_GetICCProfile(dib)->size, 3000);
    }
    EXPECT_EQ(FreeImage_GetThumbnail(dib) != nullptr, extras == Extras::kMetadataAndThumbnail);
}

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class JpegRowsIdentity : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { FreeImage_SetOutputMessage(RecordMessage); }
    void TearDown() override { FreeImage_SetOutputMessage(nullptr); }
    test_support::TempDir dir_;
};

TEST_P(JpegRowsIdentity, GivesTheLibrarysLoad)
{
    const Case& c = GetParam();
    const std::string path = dir_.File("image.jpg");
    // Each case writes to the same file name in this test's own temporary folder.
    test_support::WriteBytes(path, c.bytes());

    g_messages.clear();
    const BitmapPtr library(FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_DEFAULT));
    // Keeps the library's messages before the list is cleared for the row decoder.
    const std::vector<std::string> libraryMessages = g_messages;
    // If the expectation about loading is wrong, the rest of the test would check the wrong
    // outcome, so it stops here.
    ASSERT_EQ(library != nullptr, c.load == Load::kLoads) << "the case does not test what it says";

    g_messages.clear();
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(file);
    // Row decoder messages are captured in g_messages too and compared with the library's below.
    const Handed handed = Decode(file.get());
    // A thumbnail is loaded, with its own messages, while the library reads
    // the markers, which the row decoder leaves to the header-only load.
    if (c.extras != Extras::kMetadataAndThumbnail) {
        EXPECT_EQ(g_messages, libraryMessages);
    }
    // Where the library fails, the decoder must fail too, and there is nothing more to compare.
    if (!library) {
        EXPECT_EQ(handed.result, JpegRowsResult::kFailed);
        return;
    }
    ASSERT_EQ(handed.result, JpegRowsResult::kDone);
    ASSERT_EQ(handed.layoutCalls, 1);
    ExpectExtras(library.get(), c.extras);

    const FilePtr again(std::fopen(path.c_str(), "rb"));
    // A second handle is opened so this header-only load starts at the beginning of the file.
    const BitmapPtr header(jpeg_fixtures::LoadFrom(again.get(), FIF_LOAD_NOPIXELS));
    ASSERT_TRUE(header);
    EXPECT_EQ(handed.layout.width, FreeImage_GetWidth(header.get()));
    EXPECT_EQ(handed.layout.height, FreeImage_GetHeight(header.get()));
    EXPECT_EQ(handed.layout.bpp, FreeImage_GetBPP(header.get()));
    // All rows must have been handed, one line each, before the bitmaps are compared.
    ASSERT_EQ(handed.rows.size(), std::size_t(handed.layout.height) * handed.lineBytes);
    const BitmapPtr assembled = Assemble(header.get(), handed);
    test_support::ExpectSameBitmap(library.get(), assembled.get());
}

// Adds Dress's metadata and, if asked, a thumbnail, then saves with the library's default JPEG
// flags.
std::string Dressed(BitmapPtr dib, bool thumbnail)
{
    jpeg_fixtures::Dress(dib.get());
    if (thumbnail) jpeg_fixtures::AddThumbnail(dib.get());
    return jpeg_fixtures::SavedByLibrary(dib.get(), 0);
}

const std::string& WithRestarts()
{
    // Built once and shared by the restart cases: 64 × 48 colour with a restart every 2 MCUs.
    static const std::string bytes =
        jpeg_fixtures::EncodedWithLibjpeg({.width = 64, .height = 48, .restartInterval = 2});
    return bytes;
}

std::string Cut(const std::string& bytes, std::size_t size)
{
    return bytes.substr(0, size);
}

std::string Inserted(const std::string& bytes, std::size_t at, const std::string& what)
{
    // Puts `what` in front of the byte at `at`, so a marker found by MarkerAt now follows the
    // insertion.
    return bytes.substr(0, at) + what + bytes.substr(at);
}

// Just past the first scan's header: where its coded data starts.
std::size_t ScanData(const std::string& bytes)
{
    // The start of the SOS marker plus the header's full length, marker bytes included.
    return jpeg_fixtures::MarkerAt(bytes, 0xDA) + jpeg_fixtures::ScanHeader(bytes).size();
}

std::string Overwritten(std::string bytes, std::size_t at, const std::string& what)
{
    // Keeps the file's length when the replaced range fits inside it.
    return bytes.replace(at, what.size(), what);
}

std::string FrameHeightZero()
{
    std::string bytes = Plain();
    // After the SOF0 marker come two length bytes and a precision byte, so bytes 5 and 6 hold the
    // frame height, set to zero here.
    const std::size_t sof = jpeg_fixtures::MarkerAt(bytes, 0xC0);
    bytes[sof + 5] = bytes[sof + 6] = '\0';
    return bytes;
}

// A marker libjpeg does not know (JPG0) with two bytes of its own.
const std::string kUnknownMarker("\xFF\xF0\x00\x04\x01\x02", 6);
// The start-of-image marker alone.
const std::string kSoi("\xFF\xD8", 2);

// Each case names its file, builds it and says whether the library loads it. Cut, garbage and
// appended cases check that the decoder follows the library through damaged data. For example,
// colour_wider_than_a_piece is 65536/3+1 = 21846 pixels wide, so one 65538-byte row is larger than
// a piece.
const Case kCases[] = {
    {"colour_444", [] { return Colour(40, 24, JPEG_SUBSAMPLING_444 | JPEG_QUALITYSUPERB); },
     Load::kLoads},
    {"colour_422", [] { return Colour(40, 24, JPEG_SUBSAMPLING_422); }, Load::kLoads},
    {"colour_420", [] { return Colour(40, 24, JPEG_SUBSAMPLING_420); }, Load::kLoads},
    {"colour_411", [] { return Colour(40, 24, JPEG_SUBSAMPLING_411 | JPEG_QUALITYBAD); }, Load::kLoads},
    {"colour_440",
     [] { return jpeg_fixtures::EncodedWithLibjpeg({.width = 40, .height = 24, .lumaH = 1}); },
     Load::kLoads},
    {"colour_baseline_no_jfif", [] { return Colour(40, 24, JPEG_BASELINE); }, Load::kLoads},
    {"colour_optimized", [] { return Colour(40, 24, JPEG_OPTIMIZE); }, Load::kLoads},
    {"colour_stored_as_rgb",
     [] { return jpeg_fixtures::EncodedWithLibjpeg({.width = 40, .height = 24, .stored = JCS_RGB}); },
     Load::kLoads},
    {"grey", [] { return Grey(40, 24); }, Load::kLoads},
    {"colour_1x1_420", [] { return Colour(1, 1, JPEG_SUBSAMPLING_420); }, Load::kLoads},
    {"colour_1x1_444", [] { return Colour(1, 1, JPEG_SUBSAMPLING_444); }, Load::kLoads},
    {"grey_1x1", [] { return Grey(1, 1); }, Load::kLoads},
    {"colour_17x9_420", [] { return Colour(17, 9, JPEG_SUBSAMPLING_420); }, Load::kLoads},
    {"colour_17x9_411", [] { return Colour(17, 9, JPEG_SUBSAMPLING_411); }, Load::kLoads},
    {"grey_17x9", [] { return Grey(17, 9); }, Load::kLoads},
    {"colour_1001x3_422", [] { return Colour(1001, 3, JPEG_SUBSAMPLING_422); }, Load::kLoads},
    {"colour_3x1001_420", [] { return Colour(3, 1001, JPEG_SUBSAMPLING_420); }, Load::kLoads},
    {"colour_wider_than_a_piece",
     [] { return Colour(unsigned(jpeg_fixtures::kPieceBytes / 3 + 1), 5, JPEG_SUBSAMPLING_420); },
     Load::kLoads},
    {"colour_restart_every_2_mcus", [] { return WithRestarts(); }, Load::kLoads},
    {"grey_restart_every_row",
     [] {
         // Grey, with a restart marker after every MCU row.
         return jpeg_fixtures::EncodedWithLibjpeg(
             {.width = 30, .height = 20, .components = 1, .restartInRows = 1});
     },
     Load::kLoads},
    {"colour_arithmetic_with_restarts",
     [] {
         // Arithmetic coding with a restart every three MCUs.
         return jpeg_fixtures::EncodedWithLibjpeg(
             {.width = 30, .height = 20, .restartInterval = 3, .arithmetic = true});
     },
     Load::kLoads},
    {"colour_with_metadata", [] { return Dressed(jpeg_fixtures::Photo(33, 21), false); }, Load::kLoads,
     Extras::kMetadata},
    {"grey_with_metadata", [] { return Dressed(jpeg_fixtures::GreyPhoto(33, 21), false); },
     Load::kLoads},
    {"colour_with_thumbnail", [] { return Dressed(jpeg_fixtures::Photo(33, 21), true); }, Load::kLoads,
     Extras::kMetadataAndThumbnail},
    {"cut_mid_scan", [] { return Cut(Plain(), Plain().size() * 3 / 5); }, Load::kLoads},
    {"cut_mid_scan_with_restarts", [] { return Cut(WithRestarts(), WithRestarts().size() / 2); },
     Load::kLoads},
    {"cut_after_scan_header", [] { return Cut(Plain(), ScanData(Plain())); }, Load::kLoads},
    {"cut_before_scan", [] { return Cut(Plain(), jpeg_fixtures::MarkerAt(Plain(), 0xDA)); },
     Load::kFails},
    {"cut_end_marker", [] { return Cut(Plain(), Plain().size() - 2); }, Load::kLoads},
    {"scan_overwritten_with_garbage",
     [] { return Overwritten(Plain(), ScanData(Plain()) + 40, jpeg_fixtures::Garbage(300, 1, true)); },
     Load::kLoads},
    {"scan_with_restarts_overwritten_with_garbage",
     [] {
         // Garbage without 0xFF overwrites scan data after its first 40 bytes, leaving the restart
         // markers that follow intact.
         return Overwritten(WithRestarts(), ScanData(WithRestarts()) + 40,
                            jpeg_fixtures::Garbage(200, 2, false));
     },
     Load::kLoads},
    {"scan_data_all_garbage",
     [] {
         // Everything from the scan data up to the final two bytes is replaced, so only the
         // end-of-image marker is kept.
         const std::size_t data = ScanData(Plain());
         return Overwritten(Plain(), data, jpeg_fixtures::Garbage(Plain().size() - 2 - data, 7, true));
     },
     Load::kLoads},
    {"scan_header_then_garbage",
     [] { return Cut(Plain(), ScanData(Plain())) + jpeg_fixtures::Garbage(3000, 8, true); },
     Load::kLoads},
    {"garbage_between_header_markers",
     [] {
         // The garbage goes in front of the scan header, between header segments.
         return Inserted(Plain(), jpeg_fixtures::MarkerAt(Plain(), 0xDA),
                         jpeg_fixtures::Garbage(50, 3, false));
     },
     Load::kLoads},
    {"garbage_after_the_end", [] { return Plain() + jpeg_fixtures::Garbage(100, 4, true); },
     Load::kLoads},
    {"second_image_after_the_end", [] { return Plain() + Plain(); }, Load::kLoads},
    {"unknown_marker_in_header",
     [] { return Inserted(Plain(), jpeg_fixtures::MarkerAt(Plain(), 0xDB), kUnknownMarker); },
     Load::kLoads},
    {"unknown_marker_after_scan", [] { return Inserted(Plain(), Plain().size() - 2, kUnknownMarker); },
     Load::kLoads},
    {"second_scan_after_scan",
     [] { return Inserted(Plain(), Plain().size() - 2, jpeg_fixtures::ScanHeader(Plain())); },
     Load::kFails},
    {"frame_of_no_rows", [] { return FrameHeightZero(); }, Load::kFails},
    {"empty_file", [] { return std::string(); }, Load::kFails},
    {"only_soi", [] { return kSoi; }, Load::kFails},
    {"soi_then_garbage", [] { return kSoi + jpeg_fixtures::Garbage(500, 5, false); }, Load::kFails},
    {"not_a_jpeg", [] { return "GIF89a" + jpeg_fixtures::Garbage(100, 6, true); }, Load::kFails},
};

INSTANTIATE_TEST_SUITE_P(Files, JpegRowsIdentity, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Each case appears under its own name, e.g.
                             // Files/JpegRowsIdentity.GivesTheLibrarysLoad/grey_1x1.
                             return std::string(info.param.name);
                         });

}  // namespace
