// Files FreeImage gives no bitmap for reach the helper's other readers:
// Windows bitmap variants, HEIC/HEIF, AVIF and JPEG XL, made here by the
// standard encoders and compared with a reference decode of the same
// picture.
#include "fallback_fixtures.h"

#include "document/clipboard_commands.h"
#include "document/in_process_decoder.h"
#include "isolation/isolated_decoder.h"
#include "support/bitmap_compare.h"
#include "support/fake_clipboard.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using document::LoadStatus;
using isolation::IsolatedDecoder;
using isolation_test::MaxAbsoluteDifference;
using isolation_test::MeanAbsoluteDifference;
using isolation_test::RunIn;

struct FallbackCase {
    const char* file;
    const char* make;           // shell command writing `file` from the sources
    const char* reference;      // a file FreeImage reads with the expected picture
    const char* makeReference;  // command writing `reference`, or null when a source
    FREE_IMAGE_TYPE type;
    unsigned bpp;
    double meanBound;  // mean absolute difference allowed, in sample units
    int maxBound;      // largest difference allowed
};

// ImageMagick's own reading of a bitmap is the reference for those it
// writes in a form other than the source's (palettes, fewer bits).
const FallbackCase kCases[] = {
    {"v5.bmp", "convert rgb.png -density 300 -units PixelsPerInch v5.bmp", "rgb.png", nullptr,
     FIT_BITMAP, 24, 0, 0},
    {"v5_alpha.bmp", "convert rgba.png v5_alpha.bmp", "rgba.png", nullptr, FIT_BITMAP, 32, 0, 0},
    {"rle8.bmp", "convert rgb.png -colors 64 -compress RLE rle8.bmp", "rle8_ref.png",
     "convert rle8.bmp rle8_ref.png", FIT_BITMAP, 24, 0, 0},
    // Five and six bits widen to eight differently in Qt (shifted) and
    // ImageMagick (scaled): at most seven apart.
    // A plain 40-byte header: the library reads these itself but stops at
    // the end-of-line code ImageMagick writes after the last row.
    {"bmp3_rle8.bmp", "convert rgb.png -colors 200 -compress RLE BMP3:bmp3_rle8.bmp",
     "bmp3_rle8_ref.png", "convert bmp3_rle8.bmp bmp3_rle8_ref.png", FIT_BITMAP, 24, 0, 0},
    {"rgb565.bmp", "convert rgb.png -define bmp:subtype=RGB565 rgb565.bmp", "rgb565_ref.png",
     "convert rgb565.bmp rgb565_ref.png", FIT_BITMAP, 24, 4, 7},
    {"argb4444.bmp", "convert rgba.png -define bmp:subtype=ARGB4444 argb4444.bmp", "argb4444_ref.png",
     "convert argb4444.bmp argb4444_ref.png", FIT_BITMAP, 32, 0, 0},
    {"grey.bmp", "convert rgb.png -colorspace gray -colors 16 grey.bmp", "grey_ref.png",
     "convert grey.bmp -define png:color-type=0 grey_ref.png", FIT_BITMAP, 8, 0, 0},
    {"sdl2_image_sample.bmp",
     "cp /usr/libexec/installed-tests/SDL2_image/sample.bmp sdl2_image_sample.bmp", "sdl_sample_ref.png",
     "convert sdl2_image_sample.bmp sdl_sample_ref.png", FIT_BITMAP, 24, 0, 0},
    {"testyuv.bmp", "cp /usr/libexec/installed-tests/SDL2/testyuv.bmp testyuv.bmp", "testyuv_ref.png",
     "convert testyuv.bmp -define png:color-type=6 testyuv_ref.png", FIT_BITMAP, 32, 0, 0},
    {"lossy.heic", "heif-enc -q 90 rgb.png -o lossy.heic", "rgb.png", nullptr, FIT_BITMAP, 24, 3, 255},
    {"alpha.heic", "heif-enc -q 90 rgba.png -o alpha.heic", "rgba.png", nullptr, FIT_BITMAP, 32, 3, 255},
    {"lossy.avif", "avifenc --min 8 --max 16 rgb.png lossy.avif", "rgb.png", nullptr, FIT_BITMAP, 24, 3,
     255},
    {"deep.avif", "avifenc -d 10 --min 0 --max 8 rgb16.png deep.avif", "rgb16.png", nullptr, FIT_RGB16,
     48, 600, 65535},
    {"lossless.jxl", "cjxl -d 0 rgb.png lossless.jxl", "rgb.png", nullptr, FIT_BITMAP, 24, 0, 0},
    {"alpha.jxl", "cjxl -d 1 rgba.png alpha.jxl", "rgba.png", nullptr, FIT_BITMAP, 32, 3, 255},
    {"deep.jxl", "cjxl -d 0 rgb16.png deep.jxl", "rgb16.png", nullptr, FIT_RGB16, 48, 0, 0},
};

std::vector<char> BytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the helper on the bytes of `path` as the program runs it for pasted
// data, without the program side that turns any end into Damaged; the wait
// status.
int RunHelperDirectly(const std::string& path)
{
    const std::string helper = isolation::FindDecodeHelper("");
    std::vector<std::string> arguments = {helper, "memory", "0", std::to_string(std::uint64_t(1) << 32),
                                          "31"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* envp[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class FallbackDecode : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new test_support::TempDir;
        isolation_test::MakeSources(folder_->Path());
        for (const FallbackCase& c : kCases) {
            ASSERT_TRUE(RunIn(folder_->Path(), c.make)) << c.make;
            if (c.makeReference) {
                ASSERT_TRUE(RunIn(folder_->Path(), c.makeReference)) << c.makeReference;
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string file(const std::string& name) { return folder_->File(name); }

    IsolatedDecoder decoder_{isolation::FindDecodeHelper("")};
    static test_support::TempDir* folder_;
};

test_support::TempDir* FallbackDecode::folder_ = nullptr;

TEST_F(FallbackDecode, EveryFixtureOpensAsAStandardBitmapCloseToItsReference)
{
    for (const FallbackCase& c : kCases) {
        SCOPED_TRACE(c.file);
        // Each one needs the fallback: FreeImage alone gives no bitmap.
        EXPECT_NE(document::DecodeFile(file(c.file), 0).status, LoadStatus::kLoaded);
        const document::DecodeResult reference = document::DecodeFile(file(c.reference), 0);
        ASSERT_EQ(reference.status, LoadStatus::kLoaded);
        const document::DecodeResult decoded = decoder_.Decode(file(c.file), 0);
        ASSERT_EQ(decoded.status, LoadStatus::kLoaded);
        EXPECT_EQ(FreeImage_GetImageType(decoded.bitmap.get()), c.type);
        EXPECT_EQ(FreeImage_GetBPP(decoded.bitmap.get()), c.bpp);
        EXPECT_LE(MeanAbsoluteDifference(reference.bitmap.get(), decoded.bitmap.get()), c.meanBound);
        const int largest = MaxAbsoluteDifference(reference.bitmap.get(), decoded.bitmap.get());
        EXPECT_GE(largest, 0) << "type or size differ";
        EXPECT_LE(largest, c.maxBound);
        if (c.bpp == 8) {
            EXPECT_EQ(FreeImage_GetColorType(decoded.bitmap.get()), FIC_MINISBLACK);
        }
    }
}

// A helper waiting in the sandbox cannot load the other readers; it hands
// such inputs back untouched and a fresh helper reads them, from a file or
// from memory, with the same result.
TEST_F(FallbackDecode, AWaitingHelperLeavesTheseInputsToAFreshOne)
{
    IsolatedDecoder waiting(isolation::FindDecodeHelper(""));
    waiting.StartAhead();
    for (const char* name : {"lossy.heic", "alpha.jxl", "v5.bmp", "argb4444.bmp", "bmp3_rle8.bmp"}) {
        SCOPED_TRACE(name);
        const document::DecodeResult expected = decoder_.Decode(file(name), 0);
        ASSERT_EQ(expected.status, LoadStatus::kLoaded);
        const document::DecodeResult fromFile = waiting.Decode(file(name), 0);
        ASSERT_EQ(fromFile.status, LoadStatus::kLoaded);
        EXPECT_EQ(MaxAbsoluteDifference(expected.bitmap.get(), fromFile.bitmap.get()), 0);
        const std::vector<char> bytes = BytesOf(file(name));
        const document::DecodeResult fromMemory =
            waiting.DecodeMemory(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), 0);
        ASSERT_EQ(fromMemory.status, LoadStatus::kLoaded);
        EXPECT_EQ(MaxAbsoluteDifference(expected.bitmap.get(), fromMemory.bitmap.get()), 0);
    }
}

// A 4-bit run-length bitmap with a 40-byte header as the usual writers
// lay it out (ImageMagick writes these as 8-bit ones): each row of runs ends
// with an end-of-line code, the last one too, then end-of-bitmap.
std::vector<char> Rle4Bitmap(FIBITMAP* palette4)
{
    const unsigned width = FreeImage_GetWidth(palette4), height = FreeImage_GetHeight(palette4);
    std::vector<char> runs;
    for (unsigned y = 0; y < height; ++y) {  // bottom row first, as the scan lines go
        const BYTE* line = FreeImage_GetScanLine(palette4, int(y));
        const auto index = [&](unsigned x) { return (line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F; };
        for (unsigned x = 0; x < width;) {
            unsigned count = 1;
            while (x + count < width && count < 255 && index(x + count) == index(x)) ++count;
            runs.push_back(char(count));
            runs.push_back(char(index(x) << 4 | index(x)));
            x += count;
        }
        runs.insert(runs.end(), {0, 0});
    }
    runs.insert(runs.end(), {0, 1});
    const auto le32 = [](std::vector<char>& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
    };
    const std::uint32_t offset = 14 + 40 + 16 * 4;
    std::vector<char> file = {'B', 'M'};
    le32(file, offset + std::uint32_t(runs.size()));
    le32(file, 0);
    le32(file, offset);
    for (std::uint32_t v : {40u, width, height}) le32(file, v);
    file.insert(file.end(), {1, 0, 4, 0});  // one plane, four bits
    for (std::uint32_t v : {2u, std::uint32_t(runs.size()), 2835u, 2835u, 16u, 0u}) le32(file, v);
    const RGBQUAD* colours = FreeImage_GetPalette(palette4);
    for (int i = 0; i < 16; ++i)
        file.insert(file.end(),
                    {char(colours[i].rgbBlue), char(colours[i].rgbGreen), char(colours[i].rgbRed), 0});
    file.insert(file.end(), runs.begin(), runs.end());
    return file;
}

// The library reads these itself, the end-of-line code after the last row
// included; the helper must give its result, not the fallback's.
TEST_F(FallbackDecode, FourBitRunLengthBitmapsOpenAsTheLibraryReadsThem)
{
    // Stripes of runs of every length the picture has.
    const pixels::BitmapPtr picture = test_support::MakePalette(
        61, 17, 4, [](unsigned x, unsigned y) { return std::uint8_t((x / (1 + y % 5) + y) % 16); });
    const std::vector<char> rle4 = Rle4Bitmap(picture.get());
    const std::string path = file("rle4.bmp");
    std::ofstream(path, std::ios::binary).write(rle4.data(), std::streamsize(rle4.size()));
    const document::DecodeResult here = document::DecodeFile(path, 0);
    ASSERT_EQ(here.status, LoadStatus::kLoaded);
    EXPECT_EQ(MaxAbsoluteDifference(picture.get(), here.bitmap.get()), 0);
    for (bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting helper" : "helper per decode");
        IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
        if (waiting) decoder.StartAhead();
        const document::DecodeResult decoded = decoder.Decode(path, 0);
        ASSERT_EQ(decoded.status, LoadStatus::kLoaded);
        test_support::ExpectSameBitmap(here.bitmap.get(), decoded.bitmap.get());
        const document::DecodeResult pasted =
            decoder.DecodeMemory(reinterpret_cast<const std::byte*>(rle4.data()), rle4.size(), 0);
        ASSERT_EQ(pasted.status, LoadStatus::kLoaded);
        test_support::ExpectSameBitmap(here.bitmap.get(), pasted.bitmap.get());
    }
}

TEST_F(FallbackDecode, ResolutionComesFromTheFileOrIsTheLibraryDefault)
{
    const document::DecodeResult bmp = decoder_.Decode(file("v5.bmp"), 0);
    ASSERT_EQ(bmp.status, LoadStatus::kLoaded);
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(bmp.bitmap.get()), 11811u);  // 300 dpi
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(bmp.bitmap.get()), 11811u);
    const document::DecodeResult heic = decoder_.Decode(file("lossy.heic"), 0);
    ASSERT_EQ(heic.status, LoadStatus::kLoaded);
    pixels::BitmapPtr fresh{FreeImage_Allocate(1, 1, 24)};
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(heic.bitmap.get()), FreeImage_GetDotsPerMeterX(fresh.get()));
}

TEST_F(FallbackDecode, MisleadingNamesStillOpenByContent)
{
    const std::pair<const char*, const char*> renamed[] = {
        {"lossy.heic", "photo.jpg"}, {"lossless.jxl", "picture.png"}, {"lossy.avif", "scan.bmp"},
        {"v5.bmp", "drawing.gif"},   {"alpha.heic", "no_extension"},
    };
    for (const auto& [original, name] : renamed) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(file(original), file(name),
                                   std::filesystem::copy_options::overwrite_existing);
        const document::DecodeResult expected = decoder_.Decode(file(original), 0);
        const document::DecodeResult decoded = decoder_.Decode(file(name), 0);
        ASSERT_EQ(decoded.status, LoadStatus::kLoaded);
        EXPECT_EQ(MaxAbsoluteDifference(expected.bitmap.get(), decoded.bitmap.get()), 0);
    }
}

TEST_F(FallbackDecode, EncodedBytesInMemoryGoThroughTheSameChain)
{
    // What a paste from another program hands over.
    for (const char* name : {"alpha.heic", "deep.avif", "alpha.jxl", "argb4444.bmp", "testyuv.bmp"}) {
        SCOPED_TRACE(name);
        const std::vector<char> bytes = BytesOf(file(name));
        const document::DecodeResult fromFile = decoder_.Decode(file(name), 0);
        const document::DecodeResult fromMemory =
            decoder_.DecodeMemory(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), 0);
        ASSERT_EQ(fromMemory.status, LoadStatus::kLoaded);
        EXPECT_EQ(MaxAbsoluteDifference(fromFile.bitmap.get(), fromMemory.bitmap.get()), 0);
    }
}

TEST_F(FallbackDecode, PastingSuchAnImageFromAnotherProgramOpensIt)
{
    const std::vector<char> bytes = BytesOf(file("alpha.heic"));
    test_support::FakeClipboard clipboard;
    clipboard.Put(QStringLiteral("image/heic"), QByteArray(bytes.data(), qsizetype(bytes.size())));
    test_support::FakeWindow window;
    document::SetActiveDecoder(&decoder_);
    document::btnPasteClick(window, clipboard);
    document::SetActiveDecoder(nullptr);
    const document::DecodeResult fromFile = decoder_.Decode(file("alpha.heic"), 0);
    ASSERT_NE(window.bitmap.Dib(), nullptr);
    EXPECT_EQ(MaxAbsoluteDifference(fromFile.bitmap.get(), window.bitmap.Dib()), 0);
}

TEST_F(FallbackDecode, DamagedInputsOfTheFallbackFormatsAreDamaged)
{
    // Cut off after the header. A bitmap cut short still shows the rows it
    // has, as FreeImage's own bitmaps do; the codecs' files fail whole.
    for (const char* name : {"lossy.heic", "deep.avif", "lossless.jxl"}) {
        SCOPED_TRACE(name);
        const std::vector<char> bytes = BytesOf(file(name));
        const std::vector<char> truncated(bytes.begin(),
                                          bytes.begin() + std::ptrdiff_t(bytes.size() / 3));
        const document::DecodeResult cut = decoder_.DecodeMemory(
            reinterpret_cast<const std::byte*>(truncated.data()), truncated.size(), 0);
        EXPECT_EQ(cut.status, LoadStatus::kDamaged);
    }
    // The header scrambled.
    for (const char* name : {"lossy.heic", "deep.avif", "lossless.jxl", "v5.bmp", "rle8.bmp"}) {
        SCOPED_TRACE(name);
        std::vector<char> bytes = BytesOf(file(name));
        for (std::size_t i = 20; i < 60 && i < bytes.size(); ++i) bytes[i] = char(0xFF);
        const document::DecodeResult scrambled =
            decoder_.DecodeMemory(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), 0);
        EXPECT_NE(scrambled.status, LoadStatus::kLoaded);
    }
}

// Inputs the mutation campaign (tools/open_campaign.sh) found the helper
// dying on, kept so that it stays fixed.
TEST_F(FallbackDecode, CampaignRegressionInputsEndWithoutASignal)
{
    const std::filesystem::path folder =
        std::string(DIPBENCH_ISOLATION_TEST_DATA) + "/fallback_regressions";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const int status = RunHelperDirectly(entry.path().string());
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_GE(WEXITSTATUS(status), 20);
        ++replayed;
    }
    EXPECT_GE(replayed, 8);
}

// A short fixed-seed slice of the campaign, over this suite's fixtures.
TEST_F(FallbackDecode, AFixedSeedSliceOfMutationsEndsWithoutASignal)
{
    const char* seeds[] = {"v5_alpha.bmp", "rle8.bmp",     "alpha.heic",
                           "deep.avif",    "lossless.jxl", "alpha.jxl"};
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 90; ++i) {
        const char* seed = seeds[std::size_t(i) % std::size(seeds)];
        const std::vector<char> input = isolation_test::Mutate(BytesOf(file(seed)), random);
        const std::string path = file("mutated");
        std::ofstream(path, std::ios::binary).write(input.data(), std::streamsize(input.size()));
        const int status = RunHelperDirectly(path);
        ASSERT_TRUE(WIFEXITED(status))
            << "mutation " << i << " of " << seed << ": signal " << WTERMSIG(status);
    }
    // The program side survives the same and still opens a good file.
    EXPECT_EQ(decoder_.Decode(file("alpha.heic"), 0).status, LoadStatus::kLoaded);
}

}  // namespace
