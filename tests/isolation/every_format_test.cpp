// Every format the library reads opens through the sandboxed helper exactly
// as it opens in-process: one picture written in each format the library
// both writes and reads, and files of the formats it only reads as the
// usual tools write them. The pictures are 520 pixels wide, enough for
// libwebp to decode with a second thread when it may.
#include "fallback_fixtures.h"
#include "support/bitmap_compare.h"
#include "document/image_decoder.h"
#include "document/in_process_decoder.h"
#include "isolation/isolated_decoder.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using document::LoadStatus;
using pixels::BitmapPtr;
using test_support::Rgb;

constexpr unsigned kWidth = 520, kHeight = 24;

// What to try writing, in order, until the format takes one: the wide
// picture in several types, then one of a size icons have.
std::vector<std::function<BitmapPtr()>> Candidates()
{
    const auto colour = [](unsigned bpp, unsigned width = kWidth, unsigned height = kHeight) {
        return test_support::MakeColour(width, height, bpp, [](unsigned x, unsigned y) {
            return Rgb(std::uint8_t(x / 2), std::uint8_t(y * 10), std::uint8_t(x + y), std::uint8_t(x));
        });
    };
    const auto palette = [](unsigned bpp) {
        return test_support::MakePalette(kWidth, kHeight, bpp,
                                         [](unsigned x, unsigned y) { return std::uint8_t(x / 8 + y); });
    };
    return {
        [=] { return colour(24); },
        [=] { return colour(32); },
        [=] { return palette(8); },
        [=] { return palette(1); },
        [] { return test_support::MakeTyped(FIT_RGBF, kWidth, kHeight); },
        [] { return test_support::MakeTyped(FIT_FLOAT, kWidth, kHeight); },
        [=] { return colour(24, 32, 32); },
    };
}

bool Exports(FREE_IMAGE_FORMAT fif, FIBITMAP* dib)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    return type == FIT_BITMAP ? FreeImage_FIFSupportsExportBPP(fif, int(FreeImage_GetBPP(dib))) != FALSE
                              : FreeImage_FIFSupportsExportType(fif, type) != FALSE;
}

std::string FirstExtension(FREE_IMAGE_FORMAT fif)
{
    const std::string list = FreeImage_GetFIFExtensionList(fif);
    return list.substr(0, list.find(','));
}

// Formats the library reads but does not write, and WebP as the tools
// write it (lossy with and without alpha, lossless), from a source picture.
struct ToolCase {
    const char* file;
    const char* make;
};
const ToolCase kToolCases[] = {
    {"magick.webp", "convert source.png magick.webp"},
    {"magick_alpha.webp", "convert source_alpha.png magick_alpha.webp"},
    {"magick_lossless.webp", "convert source.png -define webp:lossless=true magick_lossless.webp"},
    {"cwebp.webp", "cwebp -quiet source.png -o cwebp.webp"},
    {"cwebp_alpha.webp", "cwebp -quiet source_alpha.png -o cwebp_alpha.webp"},
    // Without dithering: ImageMagick's takes seconds here.
    {"magick.gif", "convert source.png +dither -colors 255 magick.gif"},
    {"magick.psd", "convert source_alpha.png magick.psd"},
    {"magick.hdr", "convert source.png magick.hdr"},
    {"magick.pcx", "convert source.png magick.pcx"},
    {"magick.ras", "convert source.png magick.ras"},
    {"magick.tga", "convert source_alpha.png magick.tga"},
    {"magick.dds", "convert source_alpha.png magick.dds"},
    {"magick.xbm", "convert source.png +dither magick.xbm"},
    {"magick.xpm", "convert source.png +dither -colors 64 magick.xpm"},
    {"magick.pict", "convert source.png magick.pict"},
    {"magick.mng", "convert source.png magick.mng"},
    {"magick.jng", "convert source.png magick.jng"},
    {"magick.ico", "convert source.png -resize 64x64 magick.ico"},
    {"magick.tif", "convert source_alpha.png -compress zip magick.tif"},
    {"magick.jp2", "convert source.png magick.jp2"},
    {"magick.pfm", "convert source.png magick.pfm"},
};

// Each test runs against a helper started for each decode and against the
// program's way, a helper started ahead and waiting.
class EveryFormat : public ::testing::TestWithParam<bool> {
protected:
    EveryFormat()
    {
        if (GetParam()) isolated_.StartAhead();
    }

    static void SetUpTestSuite()
    {
        folder_ = new test_support::TempDir;
        ASSERT_TRUE(isolation_test::RunIn(folder_->Path(),
                                          "convert -size 520x80 -seed 3 plasma:fractal "
                                          "-blur 0x2 -depth 8 source.png"));
        ASSERT_TRUE(isolation_test::RunIn(
            folder_->Path(),
            "convert source.png \\( -size 80x520 gradient:white-black -rotate 90 \\) "
            "-alpha off -compose copy_opacity -composite source_alpha.png"));
        for (const ToolCase& c : kToolCases)
            ASSERT_TRUE(isolation_test::RunIn(folder_->Path(), c.make)) << c.make;
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    // The file opened in-process and through the helper: both loaded, and
    // the same bitmap.
    void ExpectOpensAsInProcess(const std::string& path)
    {
        const document::DecodeResult here = document::DecodeFile(path, 0);
        ASSERT_EQ(here.status, LoadStatus::kLoaded) << "the library itself does not read it";
        const document::DecodeResult there = isolated_.Decode(path, 0);
        ASSERT_EQ(there.status, LoadStatus::kLoaded);
        test_support::ExpectSameBitmap(here.bitmap.get(), there.bitmap.get());
    }

    static test_support::TempDir* folder_;
    isolation::IsolatedDecoder isolated_{isolation::FindDecodeHelper("")};
};

test_support::TempDir* EveryFormat::folder_ = nullptr;

TEST_P(EveryFormat, EachFormatTheLibraryWritesOpensAsInProcess)
{
    int written = 0;
    for (int fif = 0; fif < FreeImage_GetFIFCount(); ++fif) {
        const auto format = FREE_IMAGE_FORMAT(fif);
        if (!FreeImage_FIFSupportsWriting(format) || !FreeImage_FIFSupportsReading(format)) continue;
        // This build of the library writes no JPEG XR (its writer fails with
        // "Invalid instruction" after copying overlapping memory) and reads
        // none either, not even JxrEncApp's: nothing to open.
        if (format == FIF_JXR) continue;
        // The library's PSD writer leaks a block on every save; ImageMagick's PSD
        // below stands in.
        if (format == FIF_PSD) continue;
        SCOPED_TRACE(FreeImage_GetFormatFromFIF(format));
        const std::string path = folder_->File(std::string("written.") + FirstExtension(format));
        bool saved = false;
        for (const auto& make : Candidates()) {
            const BitmapPtr dib = make();
            if (Exports(format, dib.get()) && FreeImage_Save(format, dib.get(), path.c_str(), 0)) {
                saved = true;
                break;
            }
        }
        ASSERT_TRUE(saved) << "no picture of the candidates could be written";
        ExpectOpensAsInProcess(path);
        ++written;
    }
    // BMP, ICO, JPEG, PBM…, PNG, TARGA, TIFF, WBMP, XPM, GIF, HDR, EXR,
    // J2K, JP2, PFM, WEBP at the least.
    EXPECT_GE(written, 19);
}

TEST_P(EveryFormat, FilesTheToolsWriteOpenAsInProcess)
{
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(c.file);
        ExpectOpensAsInProcess(folder_->File(c.file));
    }
}

INSTANTIATE_TEST_SUITE_P(Helpers, EveryFormat, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Waiting" : "StartedPerDecode";
                         });

}  // namespace
