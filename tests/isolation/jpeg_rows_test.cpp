#include "isolation/helper/jpeg_rows.h"

#include "isolation/jpeg_rows_fixtures.h"
#include "support/bitmap_compare.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The row decoder gives, for every file it takes, the library's load: its
// rows in a bitmap shaped by the library's header-only load (which brings
// the metadata) are the library's bitmap; it fails where that load fails,
// sends the same messages, and leaves every other file and flag to the
// library before it hands anything over.
namespace {

using isolation::JpegRowsLayout;
using isolation::JpegRowsResult;
using jpeg_fixtures::Encoding;
using pixels::BitmapPtr;

std::vector<std::string> g_messages;

void RecordMessage(FREE_IMAGE_FORMAT, const char* message)
{
    g_messages.emplace_back(message);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// What the decoder handed over, checked as it came.
struct Handed {
    JpegRowsResult result = JpegRowsResult::kNotCovered;
    int layoutCalls = 0;
    JpegRowsLayout layout;
    int pieces = 0;
    std::size_t lineBytes = 0;
    std::vector<unsigned char> rows;  // top row first
};

Handed Decode(std::FILE* file, int flag = 0)
{
    Handed handed;
    handed.result = isolation::DecodeJpegRows(
        file, flag,
        [&](const JpegRowsLayout& layout) {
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
            EXPECT_TRUE(count * lineBytes <= isolation::kJpegRowsPieceBytes || count <= 2)
                << count << " rows of " << lineBytes;
            ++handed.pieces;
            handed.lineBytes = lineBytes;
            handed.rows.insert(handed.rows.end(), rows, rows + count * lineBytes);
            return true;
        });
    return handed;
}

// The library's load from where `file` is.
FIBITMAP* LoadFrom(std::FILE* file, int flag)
{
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

// The header-only load's bitmap with pixels: its shape, palette,
// resolution, ICC profile, metadata and thumbnail, and the rows bottom-up.
BitmapPtr Assemble(FIBITMAP* header, const Handed& handed)
{
    const unsigned width = FreeImage_GetWidth(header);
    const unsigned height = FreeImage_GetHeight(header);
    BitmapPtr dib(FreeImage_AllocateT(FreeImage_GetImageType(header), int(width), int(height),
                                      int(FreeImage_GetBPP(header)), FreeImage_GetRedMask(header),
                                      FreeImage_GetGreenMask(header), FreeImage_GetBlueMask(header)));
    if (!dib) return dib;
    if (const unsigned colours = FreeImage_GetColorsUsed(header))
        std::memcpy(FreeImage_GetPalette(dib.get()), FreeImage_GetPalette(header),
                    colours * sizeof(RGBQUAD));
    FreeImage_CloneMetadata(dib.get(), header);
    const FIICCPROFILE* icc = FreeImage_GetICCProfile(header);
    if (icc->size) FreeImage_CreateICCProfile(dib.get(), icc->data, long(icc->size));
    FreeImage_GetICCProfile(dib.get())->flags = icc->flags;
    FreeImage_SetThumbnail(dib.get(), FreeImage_GetThumbnail(header));
    for (unsigned y = 0; y < height && (y + 1) * handed.lineBytes <= handed.rows.size(); ++y)
        std::memcpy(FreeImage_GetScanLine(dib.get(), int(height - 1 - y)),
                    handed.rows.data() + y * handed.lineBytes, handed.lineBytes);
    return dib;
}

enum class Load { kLoads, kFails };

struct Case {
    const char* name;
    std::function<std::string()> bytes;
    Load load;
    // A thumbnail is loaded, with its own messages, while the library reads
    // the markers, which the row decoder leaves to the header-only load.
    bool thumbnail = false;
};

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
    test_support::WriteBytes(path, c.bytes());

    g_messages.clear();
    const BitmapPtr library(FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_DEFAULT));
    const std::vector<std::string> libraryMessages = g_messages;
    ASSERT_EQ(library != nullptr, c.load == Load::kLoads) << "the case does not test what it says";

    g_messages.clear();
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(file);
    const Handed handed = Decode(file.get());
    if (!c.thumbnail) {
        EXPECT_EQ(g_messages, libraryMessages);
    }
    if (!library) {
        EXPECT_EQ(handed.result, JpegRowsResult::kFailed);
        return;
    }
    ASSERT_EQ(handed.result, JpegRowsResult::kDone);
    ASSERT_EQ(handed.layoutCalls, 1);

    const FilePtr again(std::fopen(path.c_str(), "rb"));
    const BitmapPtr header(LoadFrom(again.get(), FIF_LOAD_NOPIXELS));
    ASSERT_TRUE(header);
    EXPECT_EQ(handed.layout.width, FreeImage_GetWidth(header.get()));
    EXPECT_EQ(handed.layout.height, FreeImage_GetHeight(header.get()));
    EXPECT_EQ(handed.layout.bpp, FreeImage_GetBPP(header.get()));
    ASSERT_EQ(handed.rows.size(), std::size_t(handed.layout.height) * handed.lineBytes);
    const BitmapPtr assembled = Assemble(header.get(), handed);
    test_support::ExpectSameBitmap(library.get(), assembled.get());
}

std::string Saved(const BitmapPtr& dib, int flags)
{
    return jpeg_fixtures::SavedByLibrary(dib.get(), flags);
}

std::string Colour(unsigned width, unsigned height, int flags)
{
    return Saved(jpeg_fixtures::Photo(width, height), flags);
}

std::string Grey(unsigned width, unsigned height, int flags = 0)
{
    return Saved(jpeg_fixtures::GreyPhoto(width, height), flags);
}

std::string Dressed(BitmapPtr dib, bool thumbnail)
{
    jpeg_fixtures::Dress(dib.get());
    if (thumbnail) jpeg_fixtures::AddThumbnail(dib.get());
    return Saved(dib, 0);
}

// The file the damage is done to: 4:2:0 colour as the library saves it.
const std::string& Plain()
{
    static const std::string bytes = Colour(64, 48, JPEG_QUALITYGOOD);
    return bytes;
}

const std::string& WithRestarts()
{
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
    return bytes.substr(0, at) + what + bytes.substr(at);
}

// Just past the first scan's header: where its coded data starts.
std::size_t ScanData(const std::string& bytes)
{
    return jpeg_fixtures::MarkerAt(bytes, 0xDA) + jpeg_fixtures::ScanHeader(bytes).size();
}

std::string Overwritten(std::string bytes, std::size_t at, const std::string& what)
{
    return bytes.replace(at, what.size(), what);
}

std::string FrameHeightZero()
{
    std::string bytes = Plain();
    const std::size_t sof = jpeg_fixtures::MarkerAt(bytes, 0xC0);
    bytes[sof + 5] = bytes[sof + 6] = '\0';
    return bytes;
}

// A marker libjpeg does not know (JPG0) with two bytes of its own.
const std::string kUnknownMarker("\xFF\xF0\x00\x04\x01\x02", 6);
const std::string kSoi("\xFF\xD8", 2);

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
     [] { return Colour(unsigned(isolation::kJpegRowsPieceBytes / 3 + 1), 5, JPEG_SUBSAMPLING_420); },
     Load::kLoads},
    {"colour_restart_every_2_mcus", [] { return WithRestarts(); }, Load::kLoads},
    {"grey_restart_every_row",
     [] {
         return jpeg_fixtures::EncodedWithLibjpeg(
             {.width = 30, .height = 20, .components = 1, .restartInRows = 1});
     },
     Load::kLoads},
    {"colour_arithmetic_with_restarts",
     [] {
         return jpeg_fixtures::EncodedWithLibjpeg(
             {.width = 30, .height = 20, .restartInterval = 3, .arithmetic = true});
     },
     Load::kLoads},
    {"colour_with_metadata", [] { return Dressed(jpeg_fixtures::Photo(33, 21), false); }, Load::kLoads},
    {"grey_with_metadata", [] { return Dressed(jpeg_fixtures::GreyPhoto(33, 21), false); },
     Load::kLoads},
    {"colour_with_thumbnail", [] { return Dressed(jpeg_fixtures::Photo(33, 21), true); }, Load::kLoads,
     true},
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
         return Overwritten(WithRestarts(), ScanData(WithRestarts()) + 40,
                            jpeg_fixtures::Garbage(200, 2, false));
     },
     Load::kLoads},
    {"scan_data_all_garbage",
     [] {
         const std::size_t data = ScanData(Plain());
         return Overwritten(Plain(), data, jpeg_fixtures::Garbage(Plain().size() - 2 - data, 7, true));
     },
     Load::kLoads},
    {"scan_header_then_garbage",
     [] { return Cut(Plain(), ScanData(Plain())) + jpeg_fixtures::Garbage(3000, 8, true); },
     Load::kLoads},
    {"garbage_between_header_markers",
     [] {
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
                             return std::string(info.param.name);
                         });

// Files and flags left to the library: answered before anything is handed
// over, with the file back where it was, and the library loads each.
struct Uncovered {
    const char* name;
    std::function<std::string()> bytes;
    int flag;
};

void PrintTo(const Uncovered& c, std::ostream* out)
{
    *out << c.name;
}

class JpegRowsUncovered : public testing::TestWithParam<Uncovered> {
protected:
    test_support::TempDir dir_;
};

TEST_P(JpegRowsUncovered, LeavesTheFileToTheLibrary)
{
    const Uncovered& c = GetParam();
    const std::string path = dir_.File("image.jpg");
    // Three bytes before the image: the decoder starts where the file is.
    test_support::WriteBytes(path, "abc" + c.bytes());
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fseek(file.get(), 3, SEEK_SET), 0);
    int calls = 0;
    const JpegRowsResult result = isolation::DecodeJpegRows(
        file.get(), c.flag, [&](const JpegRowsLayout&) { return ++calls, true; },
        [&](const unsigned char*, unsigned, std::size_t) { return ++calls, true; });
    EXPECT_EQ(result, JpegRowsResult::kNotCovered);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(std::ftell(file.get()), 3);
    const BitmapPtr loaded(LoadFrom(file.get(), c.flag));
    EXPECT_TRUE(loaded) << "the library loads it from there";
}

const Uncovered kUncovered[] = {
    {"progressive", [] { return Colour(40, 24, JPEG_PROGRESSIVE); }, 0},
    {"grey_progressive", [] { return Grey(40, 24, JPEG_PROGRESSIVE); }, 0},
    {"one_scan_per_component",
     [] {
         return jpeg_fixtures::EncodedWithLibjpeg({.width = 40, .height = 24, .scanPerComponent = true});
     },
     0},
    {"cmyk",
     [] { return jpeg_fixtures::EncodedWithLibjpeg({.width = 40, .height = 24, .components = 4}); }, 0},
    {"ycck",
     [] {
         return jpeg_fixtures::EncodedWithLibjpeg(
             {.width = 40, .height = 24, .components = 4, .stored = JCS_YCCK});
     },
     0},
    {"two_components",
     [] { return jpeg_fixtures::EncodedWithLibjpeg({.width = 40, .height = 24, .components = 2}); }, 0},
    {"flag_accurate", [] { return Plain(); }, JPEG_ACCURATE},
    {"flag_greyscale", [] { return Plain(); }, JPEG_GREYSCALE},
    {"flag_cmyk", [] { return Plain(); }, JPEG_CMYK},
    {"flag_exif_rotate", [] { return Plain(); }, JPEG_EXIFROTATE},
    {"flag_size_hint", [] { return Plain(); }, 16 << 16},
    {"flag_header_only", [] { return Plain(); }, FIF_LOAD_NOPIXELS},
};

INSTANTIATE_TEST_SUITE_P(Files, JpegRowsUncovered, testing::ValuesIn(kUncovered),
                         [](const testing::TestParamInfo<Uncovered>& info) {
                             return std::string(info.param.name);
                         });

// How the callbacks are called for a 600 × 300 colour image; one that
// answers false stops the decode at once, as a failure.
class JpegRowsCallbacks : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.File("image.jpg");
        test_support::WriteBytes(path_, Colour(600, 300, 0));
        file_.reset(std::fopen(path_.c_str(), "rb"));
        ASSERT_TRUE(file_);
    }
    test_support::TempDir dir_;
    std::string path_;
    FilePtr file_;
};

TEST_F(JpegRowsCallbacks, StopAtARefusedLayout)
{
    unsigned width = 0;
    int rowCalls = 0;
    const JpegRowsResult result = isolation::DecodeJpegRows(
        file_.get(), 0,
        [&](const JpegRowsLayout& layout) {
            width = layout.width;
            return false;
        },
        [&](const unsigned char*, unsigned, std::size_t) { return ++rowCalls, true; });
    EXPECT_EQ(result, JpegRowsResult::kFailed);
    EXPECT_EQ(width, 600u);
    EXPECT_EQ(rowCalls, 0);
}

TEST_F(JpegRowsCallbacks, StopAtRefusedRows)
{
    int rowCalls = 0;
    const JpegRowsResult result = isolation::DecodeJpegRows(
        file_.get(), 0, [](const JpegRowsLayout&) { return true; },
        [&](const unsigned char*, unsigned, std::size_t) {
            ++rowCalls;
            return false;
        });
    EXPECT_EQ(result, JpegRowsResult::kFailed);
    EXPECT_EQ(rowCalls, 1);
}

// Rows travel in pieces that fill most of their bound, not one by one.
TEST_F(JpegRowsCallbacks, GetRowsInFullPieces)
{
    std::vector<unsigned> counts;
    const JpegRowsResult result = isolation::DecodeJpegRows(
        file_.get(), 0, [](const JpegRowsLayout&) { return true; },
        [&](const unsigned char*, unsigned count, std::size_t lineBytes) {
            EXPECT_EQ(lineBytes, 1800u);
            counts.push_back(count);
            return true;
        });
    EXPECT_EQ(result, JpegRowsResult::kDone);
    ASSERT_GE(counts.size(), 2u);
    unsigned total = 0;
    for (const unsigned count : counts) total += count;
    EXPECT_EQ(total, 300u);
    for (std::size_t i = 0; i + 1 < counts.size(); ++i) {
        EXPECT_EQ(counts[i], counts[0]);
        EXPECT_LE(counts[i] * 1800, isolation::kJpegRowsPieceBytes);
        EXPECT_GT(counts[i] * 1800 * 2, isolation::kJpegRowsPieceBytes);
    }
}

TEST_F(JpegRowsCallbacks, StartWhereTheFileIs)
{
    const Handed plain = Decode(file_.get());
    ASSERT_EQ(plain.result, JpegRowsResult::kDone);
    const std::string shifted = dir_.File("shifted.jpg");
    test_support::WriteBytes(shifted, "abc" + test_support::ReadBytes(path_));
    const FilePtr file(std::fopen(shifted.c_str(), "rb"));
    ASSERT_EQ(std::fseek(file.get(), 3, SEEK_SET), 0);
    const Handed handed = Decode(file.get());
    EXPECT_EQ(handed.result, JpegRowsResult::kDone);
    EXPECT_TRUE(handed.rows == plain.rows);
}

}  // namespace
