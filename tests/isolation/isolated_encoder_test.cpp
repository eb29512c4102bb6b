#include "isolation/isolated_encoder.h"

#include "pixels/library_identity.h"
#include "document/free_bitmap.h"
#include "isolation/bitmap_wire.h"
#include "isolation/descriptor.h"
#include "isolation/isolated_decoder.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The helper's writers give the files the library's writers give in the
// program, and a helper that fails gives no file at all.
namespace {

using pixels::BitmapPtr;
using test_support::TempDir;

std::string BytesOf(const document::EncodedFile& file)
{
    const auto bytes = file.Bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

BitmapPtr Noise(unsigned width, unsigned height, unsigned bpp)
{
    return test_support::MakeColour(width, height, bpp, [](unsigned x, unsigned y) {
        const unsigned h = (x * 2654435761u) ^ (y * 40503u + 17u);
        return test_support::Rgb(std::uint8_t(h >> 3), std::uint8_t(h >> 11), std::uint8_t(h >> 19),
                                 std::uint8_t(h >> 25));
    });
}

struct Made {
    std::string name;
    BitmapPtr dib;
};

// Every image kind, dressed with everything a bitmap carries besides its
// pixels, at a size every writer takes and at a square one (icons). Each
// also without its ICC profile, which is random bytes that some writers
// refuse; and the 32-bit one marked as CMYK, the 24-bit one with a
// thumbnail.
std::vector<Made> Images()
{
    std::vector<Made> images;
    std::uint32_t seed = 1;
    for (const identity::Size size : {identity::Size{41, 33}, identity::Size{48, 48}}) {
        std::string suffix = " ";
        suffix += std::to_string(size.width) + "x" + std::to_string(size.height);
        for (const identity::Kind& kind : identity::AllKinds()) {
            images.push_back({kind.name + suffix, identity::MakeDressed(kind, size, ++seed)});
            BitmapPtr plain = identity::MakeDressed(kind, size, ++seed);
            FreeImage_DestroyICCProfile(plain.get());
            images.push_back({kind.name + " without profile" + suffix, std::move(plain)});
            if (kind.bpp == 32 && kind.type == FIT_BITMAP) {
                BitmapPtr cmyk = identity::MakeDressed(kind, size, ++seed);
                FreeImage_DestroyICCProfile(cmyk.get());
                FreeImage_GetICCProfile(cmyk.get())->flags |= FIICC_COLOR_IS_CMYK;
                images.push_back({"CMYK" + suffix, std::move(cmyk)});
            }
            if (kind.bpp == 24) {
                BitmapPtr withThumbnail = identity::MakeDressed(kind, size, ++seed);
                FreeImage_DestroyICCProfile(withThumbnail.get());
                FreeImage_SetThumbnail(withThumbnail.get(), Noise(8, 6, 24).get());
                images.push_back({kind.name + " with thumbnail" + suffix, std::move(withThumbnail)});
            }
        }
    }
    return images;
}

// The library's PSD writer, given a 1-bit image, writes past a buffer of
// its own and puts bytes it never set into the file (the length of the
// image resources among them), so no two saves need agree; such files are
// left out of the comparison.
bool Undetermined(FREE_IMAGE_FORMAT fif, FIBITMAP* dib)
{
    return fif == FIF_PSD && FreeImage_GetBPP(dib) == 1;
}

enum class Reference { kWritten, kRefused, kCrashed };

// The library's own file, written in a child process, as the program once
// wrote it: the test's own heap stays out of reach of the writers.
Reference SaveInChild(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, const std::string& path)
{
    std::remove(path.c_str());
    const pid_t child = fork();
    if (child == 0) _exit(FreeImage_Save(fif, dib, path.c_str(), 0) ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Reference::kCrashed;
    return WEXITSTATUS(status) == 0 ? Reference::kWritten : Reference::kRefused;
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
    std::vector<Made> images = Images();
    int compared = 0;
    std::vector<std::string> formats;
    for (Made& image : images) {
        ASSERT_TRUE(image.dib) << image.name;
        TFreeBitmap holder;
        holder.Replace(BitmapPtr(FreeImage_Clone(image.dib.get())));
        for (int f = 0; f < FreeImage_GetFIFCount(); ++f) {
            const auto fif = FREE_IMAGE_FORMAT(f);
            if (!holder.CanSave(fif)) continue;
            const std::string label = image.name + " as " + FreeImage_GetFormatFromFIF(fif);
            const std::string path = dir_.File("reference");
            if (Undetermined(fif, image.dib.get())) continue;
            const Reference reference = SaveInChild(fif, image.dib.get(), path);
            ASSERT_NE(reference, Reference::kCrashed) << label;
            const bool written = reference == Reference::kWritten;
            const std::unique_ptr<document::EncodedFile> encoded = encoder_.Encode(fif, holder.Dib(), 0);
            ASSERT_EQ(encoded != nullptr, written) << label;
            if (!written) continue;
            EXPECT_TRUE(BytesOf(*encoded) == test_support::ReadBytes(path)) << label;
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

// The helper's bitmap is the bitmap sent, for every kind, whether its
// pixels land in the room made for them, fit it exactly, or do not fit;
// they stay in the room only when they fit and their rows' padding is zero.
// Reading leaves the stream whole (it is the program's), and a stream cut
// short is refused.
TEST(ReadBitmapInto, IsTheBitmapSentAndLeavesTheStreamAsItWas)
{
    int keptInRoom = 0;
    for (const identity::Kind& kind : identity::AllKinds()) {
        for (const bool paddingSet : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (paddingSet ? ", padding set" : ""));
            BitmapPtr sent = identity::MakeDressed(kind, {41, 33}, 5);
            const unsigned line =
                (FreeImage_GetWidth(sent.get()) * FreeImage_GetBPP(sent.get()) + 7) / 8;
            const unsigned pitch = FreeImage_GetPitch(sent.get());
            if (paddingSet && pitch == line) continue;
            if (paddingSet) FreeImage_GetScanLine(sent.get(), 7)[line] = 0xA5;
            isolation::Descriptor stream(memfd_create("stream", MFD_CLOEXEC));
            ASSERT_TRUE(isolation::WriteBitmap(stream.get(), sent.get()));
            struct stat before {};
            ASSERT_EQ(fstat(stream.get(), &before), 0);
            const std::size_t pixelBytes = std::size_t(pitch) * FreeImage_GetHeight(sent.get());
            bool paddingZero = true;
            for (unsigned y = 0; y < FreeImage_GetHeight(sent.get()); ++y)
                for (unsigned i = line; i < pitch; ++i)
                    paddingZero = paddingZero && FreeImage_GetScanLine(sent.get(), int(y))[i] == 0;
            std::vector<std::byte> room(pixelBytes + 1);
            for (const std::size_t roomBytes :
                 {std::size_t(0), pixelBytes - 1, pixelBytes, pixelBytes + 1}) {
                SCOPED_TRACE(roomBytes);
                const BitmapPtr read =
                    isolation::ReadBitmapInto(stream.get(), 1 << 20, {room.data(), roomBytes});
                ASSERT_TRUE(read);
                EXPECT_EQ(identity::Difference(sent.get(), read.get()), "");
                EXPECT_EQ(std::memcmp(FreeImage_GetBits(read.get()), FreeImage_GetBits(sent.get()),
                                      pixelBytes),
                          0)
                    << "the padding changed";
                const bool inRoom = roomBytes >= pixelBytes && paddingZero;
                EXPECT_EQ(
                    static_cast<void*>(FreeImage_GetBits(read.get())) == static_cast<void*>(room.data()),
                    inRoom);
                keptInRoom += inRoom;
            }
            struct stat after {};
            ASSERT_EQ(fstat(stream.get(), &after), 0);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(after.st_blocks, before.st_blocks);

            ASSERT_EQ(ftruncate(stream.get(), before.st_size - 1), 0);
            EXPECT_FALSE(isolation::ReadBitmapInto(stream.get(), 1 << 20, {room.data(), room.size()}));
        }
    }
    EXPECT_GT(keptInRoom, 0) << "no kind's pixels stayed in the room";
}

}  // namespace
