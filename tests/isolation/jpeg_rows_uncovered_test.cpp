/*
 * Tests that isolation::DecodeJpegRows returns kNotCovered for JPEG encodings and load flags it
 * does not handle, without calling either callback or moving the file position, so that the
 * library can still load from that same position. A second fixture decodes a 600 × 300 colour file
 * and checks how the two callbacks are driven: the layout callback comes first, then the row
 * callback with pieces of rows, their count and the bytes per row. A false from either callback
 * ends the decode with kFailed. Rows arrive in equal pieces sized against a byte bound, and
 * decoding begins at the file's current offset.
 */
#include "isolation/helper/jpeg_rows.h"

#include "isolation/jpeg_rows_fixtures.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// What the row decoder leaves to the library, and how it calls its
// callbacks.
namespace {

using isolation::JpegRowsLayout;
using isolation::JpegRowsResult;
using jpeg_fixtures::Colour;
using jpeg_fixtures::Decode;
using jpeg_fixtures::FilePtr;
using jpeg_fixtures::Grey;
using jpeg_fixtures::Handed;
using jpeg_fixtures::Plain;
using pixels::BitmapPtr;

// Files and flags left to the library: answered before anything is handed
// over, with the file back where it was, and the library loads each.
struct Uncovered {
    const char* name;
    // Called inside the test body, so each case encodes its file only when that case runs.
    std::function<std::string()> bytes;
    // The same flag goes to DecodeJpegRows and to the library's load, so a refused flag must still
    // load.
    int flag;
};

// Lets gtest show a parameter by its name in failure output instead of dumping the struct's bytes.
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
    // Position 3 is where the JPEG starts; a decoder that rewound to 0 would read the "abc"
    // prefix.
    ASSERT_EQ(std::fseek(file.get(), 3, SEEK_SET), 0);
    // One counter for both callbacks, since any call at all would mean decoding began on a file
    // that is then declined.
    int calls = 0;
    const JpegRowsResult result = isolation::DecodeJpegRows(
        file.get(), c.flag, [&](const JpegRowsLayout&) { return ++calls, true; },
        [&](const unsigned char*, unsigned, std::size_t) { return ++calls, true; });
    EXPECT_EQ(result, JpegRowsResult::kNotCovered);
    EXPECT_EQ(calls, 0);
    // The position must still be 3, the start of the image, because the load that follows begins
    // from here.
    EXPECT_EQ(std::ftell(file.get()), 3);
    const BitmapPtr loaded(jpeg_fixtures::LoadFrom(file.get(), c.flag));
    EXPECT_TRUE(loaded) << "the library loads it from there";
}

// Six encodings, each with flag 0, that the row decoder declines, then a plain file declined
// because of its flag; the size-hint case sets 16 in the bits above the low sixteen.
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

// Names each instance after its case, for example
// Files/JpegRowsUncovered.LeavesTheFileToTheLibrary/cmyk; the names use only letters and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Files, JpegRowsUncovered, testing::ValuesIn(kUncovered),
                         [](const testing::TestParamInfo<Uncovered>& info) {
                             return std::string(info.param.name);
                         });

// How the callbacks are called for a 600 × 300 colour image; one that
// answers false stops the decode at once, as a failure.
class JpegRowsCallbacks : public testing::Test {
protected:
    // A fatal ASSERT here skips the test body, so no test runs with a null file.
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
    // 600 shows that the layout was filled from the header before the callback refused it.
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
    // Exactly one call: the first false ends the decode, and no further piece is sent.
    EXPECT_EQ(rowCalls, 1);
}

// Rows travel in pieces that fill most of their bound, not one by one.
TEST_F(JpegRowsCallbacks, GetRowsInFullPieces)
{
    std::vector<unsigned> counts;
    const JpegRowsResult result = isolation::DecodeJpegRows(
        file_.get(), 0, [](const JpegRowsLayout&) { return true; },
        [&](const unsigned char*, unsigned count, std::size_t lineBytes) {
            // 600 pixels × 3 bytes of 24-bit colour gives 1800, with no padding per row.
            EXPECT_EQ(lineBytes, 1800u);
            counts.push_back(count);
            return true;
        },
        jpeg_fixtures::kPieceBytes);
    EXPECT_EQ(result, JpegRowsResult::kDone);
    // At least two pieces means the whole 540000-byte image did not fit in one bound.
    ASSERT_GE(counts.size(), 2u);
    unsigned total = 0;
    for (const unsigned count : counts) total += count;
    EXPECT_EQ(total, 300u);
    // Stops before the last piece, which holds whatever rows remain and may be shorter.
    for (std::size_t i = 0; i + 1 < counts.size(); ++i) {
        EXPECT_EQ(counts[i], counts[0]);
        EXPECT_LE(counts[i] * 1800, jpeg_fixtures::kPieceBytes);
        // Each piece is at most the bound and more than half of it; with a bound of 65536, pieces
        // of 36 rows (64800 bytes) would pass.
        EXPECT_GT(counts[i] * 1800 * 2, jpeg_fixtures::kPieceBytes);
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
    // The same rows from the shifted file show that decoding started at offset 3 and did not
    // rewind.
    EXPECT_TRUE(handed.rows == plain.rows);
}

}  // namespace
