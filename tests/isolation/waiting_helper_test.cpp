// A helper started ahead of time: sandboxed before it is asked anything,
// serving one request, and never left behind.
#include "isolation/waiting_helper.h"

#include "document/in_process_decoder.h"

#include "isolation/bitmap_wire.h"
#include "isolation/decode_protocol.h"
#include "isolation/helper_pixels.h"
#include "isolation/helper_report.h"
#include "isolation/isolated_decoder.h"
#include "isolation/pixel_pipe.h"
#include "support/bitmap_compare.h"
#include "support/metadata_tags.h"
#include "support/process_memory.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The length of the result stream that a helper's delivery report gives
// (its earlier reports skipped); 0 when it sent none.
std::uint64_t DeliveredLength(int reportFd)
{
    bool closed = false;
    while (const std::optional<isolation::HelperReport> report = isolation::TakeReport(reportFd, closed))
        if (report->kind == isolation::HelperReport::kDelivered) return report->bytes;
    return 0;
}

using namespace std::chrono_literals;
using document::LoadStatus;

constexpr std::uint64_t kBound = std::uint64_t(1) << 30;
constexpr unsigned kCpuSeconds = 30;
constexpr std::chrono::milliseconds kHandshake{1000};

// One field of the process's status ("Seccomp:", "State:"), empty when the
// process is gone.
std::string StatusField(pid_t pid, const char* field)
{
    return test_support::StatusField(std::to_string(pid), field);
}

// Waits up to five seconds for the field to read `value`.
bool Becomes(pid_t pid, const char* field, const std::string& value)
{
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        if (StatusField(pid, field) == value) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// This process's children, ended or not.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (StatusField(pid, "PPid:") == std::to_string(getpid())) children.push_back(pid);
    }
    return children;
}

bool Ended(pid_t pid)
{
    return StatusField(pid, "State:").rfind("Z", 0) == 0;
}

// This process's running children that are helpers of the wait form. A
// child just started may not show its arguments yet; it is waited for.
std::set<pid_t> WaitingChildren()
{
    const auto end = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        std::set<pid_t> found;
        bool unsettled = false;
        for (const pid_t pid : Children()) {
            if (Ended(pid)) continue;
            std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
            const std::string arguments{std::istreambuf_iterator<char>(cmdline), {}};
            unsettled = unsettled || arguments.empty();
            if (arguments.find(std::string("\0", 1) + isolation::kWaitMode + '\0') != std::string::npos)
                found.insert(pid);
        }
        if (!unsettled || std::chrono::steady_clock::now() > end) return found;
        std::this_thread::sleep_for(2ms);
    }
}

// This process's children that have ended and not been reaped.
long Zombies()
{
    const std::vector<pid_t> children = Children();
    return std::count_if(children.begin(), children.end(), Ended);
}

TEST(WaitingHelper, IsSandboxedAndHoldsNothingButItsChannelsBeforeAnyRequest)
{
    isolation::WaitingHelper helper;
    ASSERT_TRUE(helper.Start(isolation::FindDecodeHelper(""), kBound, kCpuSeconds));
    const pid_t pid = helper.Pid();
    // Mode 2: a system-call filter is in force.
    ASSERT_TRUE(Becomes(pid, "Seccomp:", "2")) << "never entered the sandbox";
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::set<std::string> open;
    for (const auto& entry : std::filesystem::directory_iterator(fds))
        open.insert(entry.path().filename());
    EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(std::filesystem::read_symlink(fds / "0").string().rfind("socket:", 0), 0u);
    EXPECT_EQ(std::filesystem::read_symlink(fds / "1").string().rfind("/memfd:dipbench-decoded", 0), 0u);
    // The pixel pipe's end for writing.
    EXPECT_EQ(std::filesystem::read_symlink(fds / "3").string().rfind("pipe:", 0), 0u);
}

// Starts `helper` and hands it the file at `path`; no process handed when
// either fails.
isolation::WaitingHelper::Handed HandTheFile(isolation::WaitingHelper& helper, const std::string& path)
{
    if (!helper.Start(isolation::FindDecodeHelper(""), kBound, kCpuSeconds)) return {};
    std::FILE* input = std::fopen(path.c_str(), "rb");
    if (!input) return {};
    const std::string name = std::filesystem::path(path).filename().string();
    const isolation::WaitingHelper::Handed handed =
        helper.Hand({true, 0, name}, fileno(input), kHandshake);
    std::fclose(input);
    return handed;
}

TEST(WaitingHelper, DecodesOneRequestAsInProcess)
{
    test_support::TempDir folder;
    const std::string path = folder.File("picture.png");
    ASSERT_TRUE(test_support::SaveAs(
        test_support::MakeColour(61, 47, 24,
                                 [](unsigned x, unsigned y) { return test_support::Rgb(x, y, 3); })
            .get(),
        path));
    isolation::WaitingHelper helper;
    const isolation::WaitingHelper::Handed handed = HandTheFile(helper, path);
    ASSERT_GE(handed.pid, 0) << "no acknowledgement";
    EXPECT_FALSE(helper.Waiting()) << "a helper serves one request";
    EXPECT_LT(helper.Hand({true, 0, "picture.png"}, 0, kHandshake).pid, 0);

    int status = 0;
    ASSERT_EQ(waitpid(handed.pid, &status, 0), handed.pid);
    // Its header was announced on the report socket, for the time limit.
    bool closed = false;
    const std::optional<isolation::HelperReport> report = isolation::TakeReport(handed.reportFd, closed);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->kind, isolation::HelperReport::kHeader);
    EXPECT_EQ(report->bytes, isolation::PitchOf(61, 24) * 47);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), isolation::kExitStatusBase + int(LoadStatus::kLoaded));
    // The room made ahead in the output stays; the delivery says where the
    // stream ends.
    const std::uint64_t length = DeliveredLength(handed.reportFd);
    ::close(handed.reportFd);
    ASSERT_GT(length, 0u);
    EXPECT_FALSE(isolation::ReadBitmap(handed.outputFd, kBound, [] { return true; }))
        << "the room was cut, or nothing was made ahead";
    const pixels::BitmapPtr there = isolation::ReadBitmap(
        handed.outputFd, kBound, [] { return true; }, {}, length);
    ::close(handed.outputFd);
    ::close(handed.pixelFd);
    ASSERT_TRUE(there);
    test_support::ExpectSameBitmap(document::DecodeFile(path, 0).bitmap.get(), there.get());
}

// Whichever way a JPEG comes (its rows down the pixel pipe from a helper
// started ahead, held in the helper's memory or for the result file, or
// from the library's own load), the image is the library's load of the
// file, and a file the library cannot load is refused.
TEST(WaitingHelper, JpegsAreTheLibrarysLoadWhicheverWayTheyCome)
{
    using test_support::Rgb;
    const auto photo = [](unsigned width, unsigned height) {
        return test_support::MakeColour(width, height, 24, [](unsigned x, unsigned y) {
            return Rgb(std::uint8_t(x * 7 + y), std::uint8_t(y * 3), std::uint8_t((x ^ y) + (x >> 4)));
        });
    };
    const auto cut = [](double kept) {
        return [kept](const std::string& path) {
            std::filesystem::resize_file(
                path, std::uintmax_t(double(std::filesystem::file_size(path)) * kept));
        };
    };
    struct Case {
        const char* name;
        pixels::BitmapPtr picture;
        int saveFlag;
        std::function<void(const std::string&)> spoil;
    };
    Case cases[] = {
        {"colour, 2400 x 1600", photo(2400, 1600), JPEG_DEFAULT, {}},
        {"colour of an odd width, 4:4:4", photo(2001, 1500), JPEG_SUBSAMPLING_444, {}},
        {"grey, 4000 x 2200",
         test_support::MakeGrey8(4000, 2200, [](unsigned x, unsigned y) { return std::uint8_t(x * y); }),
         JPEG_DEFAULT,
         {}},
        {"cut short in its pixels", photo(2400, 1600), JPEG_DEFAULT, cut(0.6)},
        {"cut short before its pixels", photo(2400, 1600), JPEG_DEFAULT, cut(0.0002)},
        {"progressive", photo(2400, 1600), JPEG_PROGRESSIVE, {}},
        {"small", photo(1000, 700), JPEG_DEFAULT, {}},
    };
    const char comment[] = "a comment, read by the library's header load";
    test_support::TempDir folder;
    struct Helpers {
        const char* name;
        bool ahead;
        bool memoryReadable;
    };
    const Helpers helpers[] = {
        {", helper started ahead", true, true},
        {", helper started ahead, its memory not readable", true, false},
        {", fresh helper", false, true},
    };
    for (const auto& [helperName, ahead, memoryReadable] : helpers) {
        isolation::IsolationLimits limits;
        limits.helperMemoryReadable = memoryReadable;
        isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""), limits);
        for (Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + helperName);
            test_support::SetTag(c.picture.get(), FIMD_COMMENTS, "Comment", FIDT_ASCII, comment,
                                 sizeof comment);
            FreeImage_SetDotsPerMeterX(c.picture.get(), 11811);
            const std::string path = folder.File("photo.jpg");
            ASSERT_TRUE(test_support::SaveAs(c.picture.get(), path, c.saveFlag));
            if (c.spoil) c.spoil(path);
            const pixels::BitmapPtr expected(FreeImage_Load(FIF_JPEG, path.c_str(), 0));

            if (ahead) decoder.StartAhead();
            const document::DecodeResult result = decoder.Decode(path, 0);
            if (!expected) {
                EXPECT_EQ(result.status, LoadStatus::kDamaged);
                continue;
            }
            ASSERT_EQ(result.status, LoadStatus::kLoaded);
            test_support::ExpectSameBitmap(expected.get(), result.bitmap.get());
        }
    }
}

// Where a JPEG's pixels go: a large baseline one's lines come down the
// pixel pipe; a small one's wait in the helper's memory, read from there,
// or written into the result file when the program asks for them there
// (as where it may not read its helpers' memory). Either way the result
// file leaves them out until asked, and the image is the library's load.
TEST(WaitingHelper, APhotosPixelsComeDownThePipeOrWaitInTheHelper)
{
    enum class Way { kPipe, kHelperMemory, kAskedIntoFile };
    struct Case {
        const char* name;
        unsigned width;
        Way way;
    };
    const Case cases[] = {
        {"large, down the pipe", 2400, Way::kPipe},
        {"small, read in the helper's memory", 800, Way::kHelperMemory},
        {"small, asked into the result file", 800, Way::kAskedIntoFile},
    };
    test_support::TempDir folder;
    const auto colour = [](unsigned x, unsigned y) { return test_support::Rgb(x, y, x ^ y); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pixels::BitmapPtr picture = test_support::MakeColour(c.width, 1600, 24, colour);
        const std::string path = folder.File("photo.jpg");
        ASSERT_TRUE(test_support::SaveAs(picture.get(), path));
        isolation::WaitingHelper helper;
        const isolation::WaitingHelper::Handed handed = HandTheFile(helper, path);
        ASSERT_GE(handed.pid, 0) << "no acknowledgement";
        isolation::PixelLanding landing;
        landing.Start(handed.pixelFd, kBound);
        // The delivery, and where the pixels wait (0: nowhere).
        std::uint64_t length = 0, pixelsAt = 0;
        const auto hear = [&] {
            for (int tries = 0; tries < 500 && length == 0; ++tries) {
                bool closed = false;
                while (const auto report = isolation::TakeReport(handed.reportFd, closed)) {
                    if (report->kind == isolation::HelperReport::kDelivered) length = report->bytes;
                    if (report->kind == isolation::HelperReport::kPixelsAt) pixelsAt = report->bytes;
                }
                if (closed) break;
                std::this_thread::sleep_for(10ms);
            }
        };
        hear();
        ASSERT_GT(length, 0u) << "no delivery";
        EXPECT_EQ(pixelsAt != 0, c.way != Way::kPipe);
        if (c.way == Way::kAskedIntoFile) {
            ASSERT_EQ(::write(handed.reportFd, &isolation::kPixelsIntoFile, 1), 1);
            length = pixelsAt = 0;
            hear();
            ASSERT_GT(length, 0u) << "no second delivery";
            EXPECT_EQ(pixelsAt, 0u);
        }
        landing.Stop();
        bool asked = false;
        const pixels::BitmapPtr there = isolation::ReadBitmap(
            handed.outputFd, kBound, {},
            [&](std::uint32_t height, std::uint32_t pitch) {
                asked = true;
                if (c.way == Way::kPipe) return landing.Take(height, pitch);
                bool refused = false;
                return isolation::ReadHelperPixels(handed.pid, pixelsAt, std::uint64_t(height) * pitch,
                                                   refused);
            },
            length);
        EXPECT_EQ(asked, c.way != Way::kAskedIntoFile);
        // Once the program has the pixels, closing the report socket ends
        // the helper.
        ::close(handed.reportFd);
        int status = 0;
        ASSERT_EQ(waitpid(handed.pid, &status, 0), handed.pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), isolation::kExitStatusBase + int(LoadStatus::kLoaded));
        ::close(handed.outputFd);
        ASSERT_TRUE(there);
        const pixels::BitmapPtr expected(FreeImage_Load(FIF_JPEG, path.c_str(), 0));
        test_support::ExpectSameBitmap(expected.get(), there.get());
    }
}

TEST(WaitingHelper, OneKilledWhileWaitingIsNotHandedARequestAndNoneIsLeftBehind)
{
    const std::string helperPath = isolation::FindDecodeHelper("");
    pid_t killed = -1;
    {
        isolation::WaitingHelper helper;
        ASSERT_TRUE(helper.Start(helperPath, kBound, kCpuSeconds));
        killed = helper.Pid();
        ASSERT_EQ(kill(killed, SIGKILL), 0);
        ASSERT_TRUE(Becomes(killed, "State:", "Z (zombie)"));
        EXPECT_LT(helper.Hand({false, 0, {}}, 0, kHandshake).pid, 0);
        EXPECT_FALSE(helper.Waiting());
        EXPECT_EQ(StatusField(killed, "State:"), "") << "not reaped";

        // Killed a moment ago, still dying or stopped: no acknowledgement
        // comes, and it is ended and reaped.
        for (const int signal : {SIGKILL, SIGSTOP}) {
            ASSERT_TRUE(helper.Start(helperPath, kBound, kCpuSeconds));
            const pid_t pid = helper.Pid();
            ASSERT_TRUE(Becomes(pid, "Seccomp:", "2"));
            ASSERT_EQ(kill(pid, signal), 0);
            const auto start = std::chrono::steady_clock::now();
            int served = 0;
            EXPECT_LT(helper.Hand({false, 0, {}}, 0, 300ms, [&] { ++served; }).pid, 0) << signal;
            EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << signal;
            EXPECT_EQ(StatusField(pid, "State:"), "") << "not reaped after " << signal;
            if (signal == SIGSTOP) {
                EXPECT_GT(served, 5) << "the caller was not served meanwhile";
            }
        }

        ASSERT_TRUE(helper.Start(helperPath, kBound, kCpuSeconds));
        ASSERT_TRUE(helper.Start(helperPath, kBound, kCpuSeconds))
            << "starting again ends the one waiting";
        EXPECT_EQ(WaitingChildren().size(), 1u);
    }
    EXPECT_TRUE(WaitingChildren().empty());
}

// The program's way: a helper waits from StartAhead on, a fresh one after
// every decode, failed or not (once the decode has settled), and none once
// the decoder is gone.
TEST(WaitingHelper, TheDecoderKeepsAFreshOneWaitingAfterEachDecode)
{
    const char garbage[] = "no picture";
    const auto* junk = reinterpret_cast<const std::byte*>(garbage);
    {
        isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
        EXPECT_TRUE(WaitingChildren().empty()) << "none before StartAhead";
        decoder.StartAhead();
        std::set<pid_t> waiting = WaitingChildren();
        ASSERT_EQ(waiting.size(), 1u);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const LoadStatus expected = round == 1 ? LoadStatus::kNotIdentified : LoadStatus::kLoaded;
            const document::DecodeResult result =
                round == 1
                    ? decoder.DecodeMemory(junk, sizeof garbage, 0)
                    : decoder.Decode(std::string(DIPBENCH_ISOLATION_TEST_DATA) + "/landscape.png", 0);
            EXPECT_EQ(result.status, expected);
            decoder.Settle();
            const std::set<pid_t> now = WaitingChildren();
            ASSERT_EQ(now.size(), 1u);
            EXPECT_NE(*now.begin(), *waiting.begin()) << "the used helper came back";
            waiting = now;
        }
    }
    EXPECT_TRUE(WaitingChildren().empty());
}

// A good file never fails because of its helper: whatever becomes of the
// waiting one right before an open (killed, or stopped), the open goes on
// with a fresh one, and none is left behind unreaped.
TEST(WaitingHelper, OneKilledOrStoppedRightBeforeEachOpenNeverFailsTheOpen)
{
    test_support::TempDir folder;
    const std::string path = folder.File("good.png");
    ASSERT_TRUE(test_support::SaveAs(
        test_support::MakeColour(40, 30, 24,
                                 [](unsigned x, unsigned y) { return test_support::Rgb(x, y, 5); })
            .get(),
        path));
    constexpr int kOpens = 200;
    isolation::IsolationLimits limits;
    // A stopped helper costs an open its whole handshake; the test's runs
    // keep it short, the program's is a second.
    limits.handshake = 100ms;
    int opened = 0;
    {
        isolation::IsolatedDecoder decoder(isolation::FindDecodeHelper(""), limits);
        decoder.StartAhead();
        for (int round = 0; round < kOpens; ++round) {
            decoder.Settle();
            const std::set<pid_t> waiting = WaitingChildren();
            ASSERT_EQ(waiting.size(), 1u) << round;
            ASSERT_EQ(kill(*waiting.begin(), round % 2 ? SIGSTOP : SIGKILL), 0);
            const document::DecodeResult result = decoder.Decode(path, 0);
            EXPECT_EQ(result.status, LoadStatus::kLoaded) << "open " << round;
            if (result.bitmap && FreeImage_GetWidth(result.bitmap.get()) == 40) ++opened;
        }
        decoder.Settle();
        EXPECT_EQ(Zombies(), 0);
        EXPECT_EQ(WaitingChildren().size(), 1u);
    }
    EXPECT_EQ(opened, kOpens);
    EXPECT_EQ(Zombies(), 0);
    EXPECT_TRUE(WaitingChildren().empty());
}

}  // namespace
