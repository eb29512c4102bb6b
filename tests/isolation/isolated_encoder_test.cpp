#include "isolation/isolated_encoder.h"

#include "document/free_bitmap.h"
#include "isolation/isolated_decoder.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The helper's writers give the files the library's writers give in the
// program, and a helper that fails gives no file at all.
namespace {

using document::BitmapPtr;
using test_support::TempDir;

std::string BytesOf(const document::EncodedFile& file)
{
    const auto bytes = file.Bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void AddProfile(FIBITMAP* dib)
{
    std::vector<BYTE> profile(132);
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = BYTE(i * 11);
    FreeImage_CreateICCProfile(dib, profile.data(), long(profile.size()));
}

// What a writer may put in a file besides the pixels: resolution, a
// comment, and for palette images transparency and a background colour.
void AddExtras(FIBITMAP* dib)
{
    FreeImage_SetDotsPerMeterX(dib, 2835);
    FreeImage_SetDotsPerMeterY(dib, 3780);
    FITAG* tag = FreeImage_CreateTag();
    const char comment[] = "written by the helper";
    FreeImage_SetTagKey(tag, "Comment");
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagCount(tag, sizeof comment);
    FreeImage_SetTagLength(tag, sizeof comment);
    FreeImage_SetTagValue(tag, comment);
    FreeImage_SetMetadata(FIMD_COMMENTS, dib, "Comment", tag);
    FreeImage_DeleteTag(tag);
    if (FreeImage_GetBPP(dib) <= 8 && FreeImage_GetImageType(dib) == FIT_BITMAP) {
        BYTE table[3] = {0, 128, 255};
        FreeImage_SetTransparencyTable(dib, table, 3);
        RGBQUAD background = test_support::Rgb(1, 2, 3);
        FreeImage_SetBackgroundColor(dib, &background);
    }
}

struct ImageKind {
    std::string name;
    BitmapPtr (*make)(unsigned width, unsigned height);
};

BitmapPtr Noise(unsigned width, unsigned height, unsigned bpp)
{
    return test_support::MakeColour(width, height, bpp, [](unsigned x, unsigned y) {
        const unsigned h = (x * 2654435761u) ^ (y * 40503u + 17u);
        return test_support::Rgb(std::uint8_t(h >> 3), std::uint8_t(h >> 11), std::uint8_t(h >> 19),
                                 std::uint8_t(h >> 25));
    });
}

std::vector<ImageKind> Kinds()
{
    std::vector<ImageKind> kinds = {
        {"palette1", [](unsigned w, unsigned h) { return test_support::MakePalette(w, h, 1, [](unsigned x, unsigned y) { return std::uint8_t((x + y) & 1); }); }},
        {"palette4", [](unsigned w, unsigned h) { return test_support::MakePalette(w, h, 4, [](unsigned x, unsigned y) { return std::uint8_t((x * 3 + y) & 15); }); }},
        {"palette8", [](unsigned w, unsigned h) { return test_support::MakePalette(w, h, 8, [](unsigned x, unsigned y) { return std::uint8_t(x * 5 + y * 3); }); }},
        {"grey8", [](unsigned w, unsigned h) { return test_support::MakeGrey8(w, h, [](unsigned x, unsigned y) { return std::uint8_t(x * 7 ^ y); }); }},
        {"rgb555", [](unsigned w, unsigned h) { return BitmapPtr(FreeImage_ConvertTo16Bits555(Noise(w, h, 24).get())); }},
        {"rgb565", [](unsigned w, unsigned h) { return BitmapPtr(FreeImage_ConvertTo16Bits565(Noise(w, h, 24).get())); }},
        {"rgb24", [](unsigned w, unsigned h) { return Noise(w, h, 24); }},
        {"rgba32", [](unsigned w, unsigned h) { return Noise(w, h, 32); }},
        {"cmyk32", [](unsigned w, unsigned h) {
             BitmapPtr dib = Noise(w, h, 32);
             FreeImage_GetICCProfile(dib.get())->flags |= FIICC_COLOR_IS_CMYK;
             return dib;
         }},
        // Not a profile a colour system would take: some writers refuse it.
        {"rgb24_profile", [](unsigned w, unsigned h) {
             BitmapPtr dib = Noise(w, h, 24);
             AddProfile(dib.get());
             return dib;
         }},
        {"rgb24_thumbnail", [](unsigned w, unsigned h) {
             BitmapPtr dib = Noise(w, h, 24);
             BitmapPtr thumbnail = Noise(8, 6, 24);
             FreeImage_SetThumbnail(dib.get(), thumbnail.get());
             return dib;
         }},
    };
    return kinds;
}

// The library's PSD writer leaves the length of the image resources of a
// 1-bit image (bytes 32 to 35) as it found them in memory (and writes past
// a buffer of its own), so two saves of the same image differ there; those
// bytes are left out of the comparison.
std::string Unstable(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, std::string bytes)
{
    if (fif == FIF_PSD && FreeImage_GetBPP(dib) == 1 && bytes.size() >= 36) bytes.replace(32, 4, 4, '?');
    return bytes;
}

class IsolatedEncoderTest : public ::testing::Test {
protected:
    isolation::IsolatedEncoder encoder_{isolation::FindDecodeHelper("")};
    TempDir dir_;
};

// Every format the library writes, every image kind it takes, at a size
// every writer takes and at a square one (icons): the helper's file is the
// one FreeImage_Save writes, byte for byte.
TEST_F(IsolatedEncoderTest, FilesAreTheOnesTheLibraryWritesInEveryFormatAndKind)
{
    const std::pair<const char*, FREE_IMAGE_TYPE> typed[] = {
        {"uint16", FIT_UINT16}, {"int16", FIT_INT16},   {"uint32", FIT_UINT32}, {"int32", FIT_INT32},
        {"float", FIT_FLOAT},   {"double", FIT_DOUBLE}, {"complex", FIT_COMPLEX}, {"rgb16", FIT_RGB16},
        {"rgba16", FIT_RGBA16}, {"rgbf", FIT_RGBF},     {"rgbaf", FIT_RGBAF},
    };
    struct Made {
        std::string name;
        BitmapPtr dib;
    };
    std::vector<Made> images;
    for (const auto& [width, height] : {std::pair{41u, 33u}, std::pair{48u, 48u}}) {
        const std::string size = "_" + std::to_string(width) + "x" + std::to_string(height);
        for (const ImageKind& kind : Kinds())
            if (kind.make) images.push_back({kind.name + size, kind.make(width, height)});
        for (const auto& [name, type] : typed)
            images.push_back({name + size, test_support::MakeTyped(type, width, height)});
    }
    int compared = 0;
    std::vector<std::string> formats;
    for (Made& image : images) {
        ASSERT_TRUE(image.dib) << image.name;
        AddExtras(image.dib.get());
        TFreeBitmap holder;
        holder.Replace(BitmapPtr(FreeImage_Clone(image.dib.get())));
        for (int f = 0; f < FreeImage_GetFIFCount(); ++f) {
            const auto fif = FREE_IMAGE_FORMAT(f);
            if (!holder.CanSave(fif)) continue;
            const std::string label = image.name + " as " + FreeImage_GetFormatFromFIF(fif);
            const std::string path = dir_.File("reference");
            std::remove(path.c_str());
            const bool written = FreeImage_Save(fif, image.dib.get(), path.c_str(), 0);
            const std::unique_ptr<document::EncodedFile> encoded = encoder_.Encode(fif, holder.Dib(), 0);
            ASSERT_EQ(encoded != nullptr, written) << label;
            if (!written) continue;
            EXPECT_TRUE(Unstable(fif, image.dib.get(), BytesOf(*encoded)) ==
                        Unstable(fif, image.dib.get(), test_support::ReadBytes(path)))
                << label;
            formats.push_back(FreeImage_GetFormatFromFIF(fif));
            ++compared;
        }
    }
    std::sort(formats.begin(), formats.end());
    formats.erase(std::unique(formats.begin(), formats.end()), formats.end());
    // Every writable format took part, with most image kinds.
    int writable = 0;
    for (int f = 0; f < FreeImage_GetFIFCount(); ++f)
        writable += FreeImage_FIFSupportsWriting(FREE_IMAGE_FORMAT(f)) && f != FIF_JXR;
    EXPECT_EQ(int(formats.size()), writable);
    EXPECT_GT(compared, 100);
}

// The writer's flag reaches it: a low JPEG quality gives another file, the
// one the library gives for that flag.
TEST_F(IsolatedEncoderTest, TheFlagReachesTheWriter)
{
    BitmapPtr photo = Noise(64, 48, 24);
    const std::string path = dir_.File("bad.jpg");
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, photo.get(), path.c_str(), JPEG_QUALITYBAD));
    const auto bad = encoder_.Encode(FIF_JPEG, photo.get(), JPEG_QUALITYBAD);
    const auto normal = encoder_.Encode(FIF_JPEG, photo.get(), 0);
    ASSERT_TRUE(bad && normal);
    EXPECT_TRUE(BytesOf(*bad) == test_support::ReadBytes(path));
    EXPECT_NE(BytesOf(*bad), BytesOf(*normal));
}

TEST_F(IsolatedEncoderTest, AWriterThatFailsGivesNoFile)
{
    // GIF takes no 24-bit image: the library's writer refuses it.
    BitmapPtr photo = Noise(16, 16, 24);
    EXPECT_FALSE(encoder_.Encode(FIF_GIF, photo.get(), 0));
    EXPECT_FALSE(encoder_.Encode(FIF_PNG, nullptr, 0));
}

// Stand-ins for a helper whose writer goes wrong in each way a process can.
struct StandIn {
    const char* name;
    const char* script;
};

void PrintTo(const StandIn& s, std::ostream* out)
{
    *out << s.name;
}

class FailingHelper : public ::testing::TestWithParam<StandIn> {};

TEST_P(FailingHelper, GivesNoFileAndEndsInTime)
{
    TempDir dir;
    const std::string helper = dir.File("helper");
    test_support::WriteBytes(helper, std::string("#!/bin/sh\n") + GetParam().script + "\n", 0755);
    isolation::IsolatedEncoder encoder(helper, std::chrono::milliseconds(1500));
    int turns = 0;
    encoder.SetWaitHook([&turns] { ++turns; });
    BitmapPtr photo = Noise(32, 32, 24);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(encoder.Encode(FIF_PNG, photo.get(), 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(FreeImage_GetWidth(photo.get()), 32u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingHelper,
    ::testing::Values(StandIn{"Crashes", "kill -SEGV $$"}, StandIn{"Aborts", "kill -ABRT $$"},
                      StandIn{"Hangs", "exec sleep 60"},
                      StandIn{"WritesHalfThenCrashes", "printf '\\211PNG' ; kill -SEGV $$"},
                      StandIn{"ClaimsSuccessWithNothingWritten", "exit 11"},
                      StandIn{"FailsPlainly", "exit 4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsolatedEncoder, AMissingHelperGivesNoFile)
{
    isolation::IsolatedEncoder encoder("/nonexistent/dipbench-decode");
    BitmapPtr photo = Noise(8, 8, 24);
    EXPECT_FALSE(encoder.Encode(FIF_PNG, photo.get(), 0));
}

}  // namespace
