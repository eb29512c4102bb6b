// Failures of the helper, whatever their cause, must end as a failed open
// that leaves the program and the held image untouched.
#include "bitmap_compare.h"
#include "isolation/bitmap_wire.h"
#include "document/free_bitmap.h"
#include "document/image_decoder.h"
#include "isolation/isolated_decoder.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using isolation::IsolatedDecoder;
using document::LoadStatus;
using Clock = std::chrono::steady_clock;

std::string dataFile(const std::string& name) { return std::string(DIPBENCH_ISOLATION_TEST_DATA) + "/" + name; }

// True when decoding `path` in this process kills the process or keeps it
// busy past `patience`; run in a child so that this test survives it.
bool inProcessDecodeDies(const std::string& path, unsigned patience)
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(patience);
        document::DecodeFile(path, 0);
        _exit(42);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Under AddressSanitizer a crash ends in its report and exit code 1.
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 42);
}

TEST(IsolatedDecoder, HostileFilesFailCleanlyAndKeepTheHeldImage)
{
    // Found by mutation fuzzing of the library's loaders.
    const char* hostile[] = {
        "hostile/psd_segfault.psd",  // SIGSEGV in the PSD loader
        "hostile/psd_abort.psd",     // heap corruption detected by the C library
        "hostile/bmp_billion_rows.bmp",  // claims 2^30 rows: minutes of work over gigabytes
    };
    IsolatedDecoder isolated(isolation::FindDecodeHelper(""));
    document::SetActiveDecoder(&isolated);
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        const std::string path = dataFile(name);
        ASSERT_TRUE(inProcessDecodeDies(path, 5)) << "the fixture no longer harms the library";

        TFreeBitmap bitmap(FIT_BITMAP, 9, 7, 24);
        FIBITMAP* before = bitmap.Dib();
        const std::uint64_t generation = bitmap.Generation();
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(bitmap.Load(path, 0), LoadStatus::Damaged);
        // The memory cap, not the clock, stops the runaway file.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(bitmap.Dib(), before);
        EXPECT_EQ(bitmap.Generation(), generation);
    }
    document::SetActiveDecoder(nullptr);
}

class FakeHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = folder_.file("small.png");
        ASSERT_TRUE(testsupport::SaveAs(testsupport::MakeGrey8(5, 4, [](unsigned x, unsigned) { return x; }).get(),
                                        image_));
    }
    // A stand-in helper: a shell script with the given body.
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = folder_.file(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }

    testsupport::TempDir folder_;
    std::string image_;
};

TEST_F(FakeHelpers, EveryMisbehaviourIsAFailedOpen)
{
    struct Case {
        const char* name;
        std::string body;
        LoadStatus expected;
    };
    const Case cases[] = {
        {"hangs", "exec sleep 30", LoadStatus::Damaged},
        {"crashes", "kill -SEGV $$", LoadStatus::Damaged},
        {"is killed", "kill -KILL $$", LoadStatus::Damaged},
        {"claims success but writes garbage", "printf 'not a bitmap'; exit 20", LoadStatus::Damaged},
        {"claims success and writes nothing", "exit 20", LoadStatus::Damaged},
        {"fails to start its work", "exit 3", LoadStatus::Damaged},
        // The helper's own verdicts pass through.
        {"does not recognise the file", "exit 22", LoadStatus::NotIdentified},
        {"cannot read the format", "exit 23", LoadStatus::NotReadable},
    };
    isolation::IsolationLimits limits;
    limits.timeLimit = std::chrono::milliseconds(400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDecoder decoder(script(std::string(c.name).substr(0, 8) + ".sh", c.body), limits);
        int waits = 0;
        decoder.SetWaitHook([&waits] { ++waits; });
        const Clock::time_point start = Clock::now();
        const document::DecodeResult result = decoder.Decode(image_, 0);
        EXPECT_EQ(result.status, c.expected);
        EXPECT_FALSE(result.bitmap);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        if (std::string(c.name) == "hangs") {
            EXPECT_GT(waits, 5) << "the caller's events were not served";
        }
    }
    IsolatedDecoder missing(folder_.file("no-such-helper"));
    EXPECT_EQ(missing.Decode(image_, 0).status, LoadStatus::Damaged);
}

TEST_F(FakeHelpers, ASecondDecodeFromTheWaitHookIsRefused)
{
    IsolatedDecoder decoder(script("slow.sh", "sleep 0.3; exit 22"));
    LoadStatus nested = LoadStatus::Loaded;
    decoder.SetWaitHook([&] {
        if (nested == LoadStatus::Loaded) nested = decoder.Decode(image_, 0).status;
    });
    EXPECT_EQ(decoder.Decode(image_, 0).status, LoadStatus::NotIdentified);
    EXPECT_EQ(nested, LoadStatus::Damaged);
}

// The helper's early announcement of the bitmap's shape is a hint from a
// process that handled hostile input: whatever it says, the result is the
// decoded image, and the program allocates no more than the memory limit.
TEST_F(FakeHelpers, AnnouncementsThatDoNotFitNeverChangeTheResult)
{
    const isolation::BitmapShape truth = isolation::ShapeOf(document::DecodeFile(image_, 0).bitmap.get());
    auto message = [](const isolation::BitmapShape& shape) {
        std::string bytes(isolation::kShapeMessageSize, '\0');
        const int fd = memfd_create("shape", 0);
        isolation::WriteShape(fd, shape);
        pread(fd, bytes.data(), bytes.size(), 0);
        close(fd);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string message;
        bool announced, allocated, used;
    };
    const Case cases[] = {
        {"the truth", message(truth), true, true, true},
        {"another shape", message({FIT_BITMAP, 7, 3, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK}),
         true, true, false},
        {"absurd sizes", message({FIT_BITMAP, 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, 0}), true, false, false},
        // 1.2 GB of pixels against a limit of 1 GiB.
        {"over the limit", message({FIT_BITMAP, 20000, 20000, 24, 0, 0, 0}), true, false, false},
        {"garbage", std::string(isolation::kShapeMessageSize, 'x'), true, false, false},
        {"cut short", message(truth).substr(0, 5), false, false, false},
    };
    isolation::IsolationLimits limits;
    limits.memoryBytes = std::uint64_t(1) << 30;
    const std::string helper = isolation::FindDecodeHelper("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent = folder_.file("message");
        std::ofstream(sent, std::ios::binary) << c.message;
        // Sends its own message, then lets the real helper do the work
        // without a channel to announce on.
        IsolatedDecoder decoder(script("liar.sh", "cat '" + sent + "' >&3; exec 3>&-; exec '" + helper + "' \"$@\""),
                                limits);
        const document::DecodeResult result = decoder.Decode(image_, 0);
        ASSERT_EQ(result.status, LoadStatus::Loaded);
        isolationtest::ExpectSameBitmap(document::DecodeFile(image_, 0).bitmap.get(), result.bitmap.get());
        const isolation::EarlyAllocationStats& early = decoder.LastEarlyAllocation();
        EXPECT_EQ(early.announced, c.announced);
        EXPECT_EQ(early.allocated, c.allocated);
        EXPECT_EQ(early.refused, c.announced && !c.allocated);
        EXPECT_EQ(early.used, c.used);
    }

    // An announcement followed by a crash is a failed open like any other.
    const std::string sent = folder_.file("message");
    std::ofstream(sent, std::ios::binary) << message(truth);
    IsolatedDecoder crashing(script("crash.sh", "cat '" + sent + "' >&3; kill -SEGV $$"), limits);
    const document::DecodeResult result = crashing.Decode(image_, 0);
    EXPECT_EQ(result.status, LoadStatus::Damaged);
    EXPECT_FALSE(result.bitmap);
    EXPECT_TRUE(crashing.LastEarlyAllocation().allocated);
    EXPECT_FALSE(crashing.LastEarlyAllocation().used);
}

TEST(IsolatedDecoder, TheHelperAnnouncesTheShapeWhereTheFormatAllows)
{
    testsupport::TempDir folder;
    const document::BitmapPtr picture =
        testsupport::MakeColour(300, 200, 24, [](unsigned x, unsigned y) { return testsupport::Rgb(x, y, x ^ y); });
    const struct {
        const char* file;
        int flag;
        bool announced;
    } cases[] = {
        {"picture.png", 0, true},
        {"picture.jpg", 0, true},
        {"picture.tif", 0, true},
        {"picture.gif", 0, false},  // the library cannot read its header alone
        {"picture.png", FIF_LOAD_NOPIXELS, false},  // the header is all that was asked for
    };
    IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " flag " + std::to_string(c.flag));
        const std::string path = folder.file(c.file);
        if (!std::filesystem::exists(path)) {
            const bool palette = std::string(c.file).ends_with(".gif");
            const document::BitmapPtr saved(palette ? FreeImage_ColorQuantize(picture.get(), FIQ_WUQUANT)
                                                    : FreeImage_Clone(picture.get()));
            ASSERT_TRUE(testsupport::SaveAs(saved.get(), path));
        }
        const document::DecodeResult result = decoder.Decode(path, c.flag);
        ASSERT_EQ(result.status, LoadStatus::Loaded);
        isolationtest::ExpectSameBitmap(document::DecodeFile(path, c.flag).bitmap.get(), result.bitmap.get());
        const isolation::EarlyAllocationStats& early = decoder.LastEarlyAllocation();
        EXPECT_EQ(early.announced, c.announced);
        EXPECT_FALSE(early.refused);
        EXPECT_EQ(early.used, c.announced);
    }

    // Pasted images too.
    std::ifstream in(folder.file("picture.png"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const document::DecodeResult pasted =
        decoder.DecodeMemory(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), 0);
    ASSERT_EQ(pasted.status, LoadStatus::Loaded);
    EXPECT_TRUE(decoder.LastEarlyAllocation().used);
}

TEST(IsolatedDecoder, MissingAndUnreadablePathsAnswerWithoutAHelper)
{
    testsupport::TempDir folder;
    // No helper at all: these must be answered before one would start.
    IsolatedDecoder decoder(folder.file("no-such-helper"));
    for (const std::string& path : {folder.file("gone.png"), folder.path(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(decoder.Decode(path, 0).status, LoadStatus::Unreadable);
        EXPECT_EQ(document::DecodeFile(path, 0).status, LoadStatus::Unreadable);
    }
}

TEST(IsolatedDecoder, AFileRemovedWhileTheHelperWorksStillLoads)
{
    testsupport::TempDir folder;
    const std::string path = folder.file("large.bmp");
    ASSERT_TRUE(testsupport::SaveAs(
        testsupport::MakeColour(3000, 2000, 24, [](unsigned x, unsigned y) { return testsupport::Rgb(x, y, 7); })
            .get(),
        path));
    IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
    bool removed = false;
    decoder.SetWaitHook([&] {
        if (!removed) removed = std::filesystem::remove(path);
    });
    const document::DecodeResult result = decoder.Decode(path, 0);
    ASSERT_TRUE(removed) << "the helper finished before the file could be removed";
    ASSERT_EQ(result.status, LoadStatus::Loaded);
    EXPECT_EQ(FreeImage_GetWidth(result.bitmap.get()), 3000u);
}

TEST(IsolatedDecoder, FindsTheHelperBesideTheProgramFirst)
{
    testsupport::TempDir folder;
    const std::string beside = folder.file("dipbench-decode");
    std::ofstream(beside) << "#!/bin/sh\n";
    chmod(beside.c_str(), 0755);
    EXPECT_EQ(isolation::FindDecodeHelper(folder.file("dipbench")), beside);
    // Otherwise the build tree's.
    const std::string built = isolation::FindDecodeHelper(folder.file("sub/dipbench"));
    EXPECT_NE(built, beside);
    EXPECT_TRUE(std::filesystem::is_regular_file(built));
}

}  // namespace
