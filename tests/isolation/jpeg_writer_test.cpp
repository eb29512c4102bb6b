#include "isolation/isolated_decoder.h"
#include "isolation/isolated_encoder.h"
#include "isolation/jpeg_stream_for.h"
#include "isolation/decode_protocol.h"
#include "isolation/launch_helper.h"

#include "support/file_checks.h"
#include "support/metadata_tags.h"
#include "support/process_memory.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

// The lean JPEG writer gives the library's file for every image it takes,
// and a writer that goes wrong gives no file and leaves the program as it
// was.
namespace {

using pixels::BitmapPtr;

BitmapPtr Noise(unsigned width, unsigned height)
{
    return test_support::MakeColour(width, height, 24, [](unsigned x, unsigned y) {
        const unsigned h = (x * 2654435761u) ^ (y * 40503u + 17u);
        return test_support::Rgb(std::uint8_t(h >> 3), std::uint8_t(h >> 11), std::uint8_t(h >> 19));
    });
}

BitmapPtr GreyNoise(unsigned width, unsigned height)
{
    return test_support::MakeGrey8(
        width, height, [](unsigned x, unsigned y) { return std::uint8_t((x * 7919u) ^ (y * 31u)); });
}

// A tag holding the bytes of `value`.
void SetTag(FIBITMAP* dib, FREE_IMAGE_MDMODEL model, const char* key, FREE_IMAGE_MDTYPE type,
            const std::string& value)
{
    test_support::SetTag(dib, model, key, type, value.data(), DWORD(value.size()));
}

std::string Filled(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + seed) >> 3);
    return bytes;
}

// What each case puts on its image besides pixels, at the piece sizes
// where the library's writer cuts markers (and one byte either side).
using Dressing = std::function<void(FIBITMAP*)>;

struct Case {
    const char* name;
    std::function<BitmapPtr()> make;
    Dressing dress;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

void Resolution(FIBITMAP* dib, unsigned x, unsigned y)
{
    FreeImage_SetDotsPerMeterX(dib, x);
    FreeImage_SetDotsPerMeterY(dib, y);
}

void Comment(FIBITMAP* dib, std::size_t length)
{
    SetTag(dib, FIMD_COMMENTS, "Comment", FIDT_ASCII, std::string(length, 'x') + '\0');
}

void Profile(FIBITMAP* dib, std::size_t size)
{
    std::string bytes = Filled(size, 5);
    FreeImage_CreateICCProfile(dib, bytes.data(), long(bytes.size()));
}

std::string EncodedBy(isolation::IsolatedEncoder& encoder, FIBITMAP* dib)
{
    const auto file = encoder.Encode(FIF_JPEG, dib, 0);
    if (!file) return "(no file)";
    return {reinterpret_cast<const char*>(file->Bytes().data()), file->Bytes().size()};
}

std::string LibrarysFile(FIBITMAP* dib)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    BYTE* data = nullptr;
    DWORD size = 0;
    std::string bytes;
    if (FreeImage_SaveToMemory(FIF_JPEG, dib, memory, 0) &&
        FreeImage_AcquireMemory(memory, &data, &size))
        bytes.assign(reinterpret_cast<const char*>(data), size);
    FreeImage_CloseMemory(memory);
    return bytes;
}

class LeanJpegWriter : public ::testing::TestWithParam<Case> {};

// Through the lean writer alone (the full helper is out of reach), the file
// is the library's, byte for byte.
TEST_P(LeanJpegWriter, WritesTheLibrarysFile)
{
    BitmapPtr dib = GetParam().make();
    ASSERT_TRUE(dib);
    if (GetParam().dress) GetParam().dress(dib.get());
    ASSERT_TRUE(isolation::JpegStreamFor(dib.get(), 0)) << "the case must be one the lean writer takes";
    isolation::IsolatedEncoder encoder("/nonexistent/dipbench-decode");
    encoder.SetJpegWriter(isolation::FindJpegWriter(isolation::FindDecodeHelper("")));
    const std::string library = LibrarysFile(dib.get());
    ASSERT_FALSE(library.empty());
    EXPECT_TRUE(EncodedBy(encoder, dib.get()) == library);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeanJpegWriter,
    ::testing::Values(
        Case{"OnePixel", [] { return Noise(1, 1); }, {}},
        Case{"OddSizes", [] { return Noise(17, 3); }, {}},
        Case{"GreyOddSizes", [] { return GreyNoise(13, 29); }, {}},
        // Taller than one piece of rows read at a time.
        Case{"ManyPiecesOfRows", [] { return Noise(3001, 211); }, {}},
        Case{"GreyManyPieces", [] { return GreyNoise(4099, 300); }, {}},
        Case{"UsualResolution", [] { return Noise(16, 16); },
             [](FIBITMAP* d) { Resolution(d, 2835, 3937); }},
        Case{"ResolutionRoundedUp", [] { return Noise(16, 16); },
             [](FIBITMAP* d) { Resolution(d, 20, 1); }},
        Case{"ResolutionBeyondSixteenBits", [] { return Noise(16, 16); },
             [](FIBITMAP* d) { Resolution(d, 3000000, 4294967295u); }},
        Case{"EmptyComment", [] { return Noise(16, 8); }, [](FIBITMAP* d) { Comment(d, 0); }},
        Case{"CommentOfOnePiece", [] { return Noise(16, 8); }, [](FIBITMAP* d) { Comment(d, 65533); }},
        Case{"CommentOfTwoPieces", [] { return Noise(16, 8); }, [](FIBITMAP* d) { Comment(d, 65534); }},
        Case{"CommentStoppedByZero", [] { return Noise(16, 8); },
             [](FIBITMAP* d) {
                 SetTag(d, FIMD_COMMENTS, "Comment", FIDT_ASCII, std::string("ab\0cd\0", 6));
             }},
        Case{"CommentUnderAnotherName", [] { return Noise(16, 8); },
             [](FIBITMAP* d) { SetTag(d, FIMD_COMMENTS, "Title", FIDT_ASCII, std::string("t\0", 2)); }},
        Case{"SmallProfile", [] { return Noise(16, 8); }, [](FIBITMAP* d) { Profile(d, 100); }},
        Case{"ProfileOfExactlyOnePiece", [] { return Noise(16, 8); },
             [](FIBITMAP* d) { Profile(d, 65519); }},
        Case{"ProfileOfThreePieces", [] { return GreyNoise(16, 8); },
             [](FIBITMAP* d) { Profile(d, 2 * 65519 + 1); }},
        Case{"XmpOfTwoPieces", [] { return Noise(16, 8); },
             [](FIBITMAP* d) { SetTag(d, FIMD_XMP, "XMLPacket", FIDT_ASCII, Filled(65505, 1)); }},
        Case{"ExifOfTwoPieces", [] { return Noise(16, 8); },
             [](FIBITMAP* d) {
                 SetTag(d, FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE,
                        std::string("Exif\0\0", 6) + Filled(65499, 2));
             }},
        Case{"ExifWithoutItsSignature", [] { return Noise(16, 8); },
             [](FIBITMAP* d) { SetTag(d, FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE, Filled(40, 3)); }},
        Case{"EverythingTogether", [] { return Noise(40, 30); },
             [](FIBITMAP* d) {
                 Resolution(d, 11811, 11811);
                 Comment(d, 70000);
                 Profile(d, 3000);
                 SetTag(d, FIMD_XMP, "XMLPacket", FIDT_ASCII, Filled(500, 4));
                 SetTag(d, FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE,
                        std::string("Exif\0\0", 6) + Filled(300, 5));
                 const WORD orientation = 3;
                 test_support::SetTag(d, FIMD_EXIF_MAIN, "Orientation", FIDT_SHORT, &orientation, 2);
             }}),
    [](const auto& info) { return std::string(info.param.name); });

// Stand-ins for a lean writer that goes wrong in each way a process can,
// given an image larger than the pipe holds, so that the program is still
// sending rows when it does.
struct StandIn {
    const char* name;
    const char* script;
};

void PrintTo(const StandIn& s, std::ostream* out)
{
    *out << s.name;
}

class FailingJpegWriter : public ::testing::TestWithParam<StandIn> {};

TEST_P(FailingJpegWriter, GivesNoFileAndLeavesTheProgramAsItWas)
{
    test_support::TempDir dir;
    const std::string writer = dir.File("writer");
    test_support::WriteBytes(writer, std::string("#!/bin/sh\n") + GetParam().script + "\n", 0755);
    isolation::IsolatedEncoder encoder("/nonexistent/dipbench-decode", std::chrono::milliseconds(1500));
    encoder.SetJpegWriter(writer);
    BitmapPtr photo = Noise(1200, 1000);
    const BitmapPtr before(FreeImage_Clone(photo.get()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(encoder.Encode(FIF_JPEG, photo.get(), 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(test_support::SamePixels(photo.get(), before.get()));
    // The writer is reaped, and the reader's going raised no SIGPIPE here
    // (this process would have ended) and left none pending or held back.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    sigset_t pending, blocked;
    sigpending(&pending);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingJpegWriter,
    ::testing::Values(StandIn{"CrashesAtOnce", "kill -SEGV $$"},
                      StandIn{"CrashesAfterSomeRows", "head -c 100000 >/dev/null; kill -SEGV $$"},
                      StandIn{"LeavesWithoutReading", "exec 0<&-; exit 11"},
                      StandIn{"HangsWithoutReading", "exec sleep 60"},
                      StandIn{"HangsAfterReadingEverything", "cat >/dev/null; exec sleep 60"},
                      StandIn{"ClaimsSuccessWithNothingWritten", "cat >/dev/null; exit 11"},
                      StandIn{"FailsPlainly", "cat >/dev/null; exit 4"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a lean writer beside the helper, JPEGs go to the helper as every
// other format does.
TEST(LeanJpegWriterPlace, IsBesideTheHelperOrNowhere)
{
    const std::string helper = isolation::FindDecodeHelper("");
    EXPECT_FALSE(isolation::FindJpegWriter(helper).empty());
    test_support::TempDir dir;
    EXPECT_TRUE(isolation::FindJpegWriter(dir.File("dipbench-decode")).empty());
    EXPECT_TRUE(isolation::FindJpegWriter("").empty());
}

// The soft limit on the line of /proc/PID/limits that starts with `name`.
std::string Limit(pid_t pid, const std::string& name)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind(name, 0) != 0) continue;
        std::string rest = line.substr(26);
        return rest.substr(0, rest.find(' '));
    }
    return {};
}

// The writer is confined (the system-call filter, no new privileges, caps
// on its output and time) before it reads a byte the program sends; and a
// header that never comes ends it with nothing written.
TEST(LeanJpegWriterProcess, IsConfinedBeforeItReadsAnything)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int output = memfd_create("jpeg-writer-test", MFD_CLOEXEC);
    ASSERT_GE(output, 0);
    const std::uint64_t bound = std::uint64_t(3) << 20;
    const pid_t pid = isolation::LaunchHelper(isolation::FindJpegWriter(isolation::FindDecodeHelper("")),
                                              ends[0], output, {std::to_string(bound), "7"});
    close(ends[0]);
    ASSERT_GT(pid, 0);
    std::string seccomp;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         seccomp != "2" && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        seccomp = test_support::StatusField(std::to_string(pid), "Seccomp:");
    EXPECT_EQ(seccomp, "2");
    EXPECT_EQ(test_support::StatusField(std::to_string(pid), "NoNewPrivs:"), "1");
    EXPECT_EQ(Limit(pid, "Max file size"), std::to_string(isolation::HelperEncodedLimit(bound)));
    EXPECT_EQ(Limit(pid, "Max cpu time"), "7");
    EXPECT_EQ(Limit(pid, "Max core file size"), "0");
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != isolation::kExitEncoded) << status;
    struct stat written {};
    fstat(output, &written);
    EXPECT_EQ(written.st_size, 0);
    close(output);
}

}  // namespace
