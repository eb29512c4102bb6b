// Failures of the helper, whatever their cause, must end as a failed open
// that leaves the program and the held image untouched.
#include "support/bitmap_compare.h"
#include "isolation/bitmap_wire.h"
#include "document/free_bitmap.h"
#include "document/in_process_decoder.h"
#include "isolation/isolated_decoder.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using document::LoadStatus;
using isolation::IsolatedDecoder;
using Clock = std::chrono::steady_clock;

std::string DataFile(const std::string& name)
{
    return std::string(DIPBENCH_ISOLATION_TEST_DATA) + "/" + name;
}

// True when decoding `path` in this process kills the process or keeps it
// busy past `patience`; run in a child so that this test survives it.
bool InProcessDecodeDies(const std::string& path, unsigned patience)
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
    const struct {
        const char* name;
        LoadStatus expected;
    } hostile[] = {
        {"hostile/psd_segfault.psd", LoadStatus::kDamaged},  // SIGSEGV in the PSD loader
        {"hostile/psd_abort.psd", LoadStatus::kDamaged},     // heap corruption detected by the C library
        // Claims 2^30 rows: minutes of work over gigabytes, refused from its header.
        {"hostile/bmp_billion_rows.bmp", LoadStatus::kTooLarge},
    };
    IsolatedDecoder isolated(isolation::FindDecodeHelper(""));
    document::SetActiveDecoder(&isolated);
    for (const auto& [name, expected] : hostile) {
        SCOPED_TRACE(name);
        const std::string path = DataFile(name);
        ASSERT_TRUE(InProcessDecodeDies(path, 5)) << "the fixture no longer harms the library";

        TFreeBitmap bitmap(FIT_BITMAP, 9, 7, 24);
        FIBITMAP* before = bitmap.Dib();
        const std::uint64_t generation = bitmap.Generation();
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(bitmap.Load(path, 0), expected);
        // The memory bound, not the clock, stops the runaway file.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(bitmap.Dib(), before);
        EXPECT_EQ(bitmap.Generation(), generation);
    }
    document::SetActiveDecoder(nullptr);
}

// The stream a lying helper might leave: a record header claiming `shape`
// followed by `pixelBytes` bytes where the pixels belong.
std::string ClaimedStream(const isolation::BitmapShape& shape, std::uint32_t pitch,
                          std::size_t pixelBytes)
{
    std::string stream;
    const auto u32 = [&stream](std::uint32_t value) {
        stream.append(reinterpret_cast<const char*>(&value), 4);
    };
    u32(0x57425044);  // magic
    u32(1);           // version
    for (std::uint32_t field :
         {shape.type, shape.width, shape.height, shape.bpp, shape.red, shape.green, shape.blue})
        u32(field);
    u32(1);  // has pixels
    u32(2835), u32(2835);
    u32(0);          // no palette
    u32(0), u32(0);  // no transparency
    u32(0), u32(0);  // no background colour (then its four bytes)
    u32(0), u32(0);  // no profile
    u32(0);          // no tags
    u32(pitch);
    stream.append(pixelBytes, '\x5A');
    u32(0);  // no thumbnail
    return stream;
}

class FakeHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = folder_.File("small.png");
        ASSERT_TRUE(test_support::SaveAs(
            test_support::MakeGrey8(5, 4, [](unsigned x, unsigned) { return x; }).get(), image_));
    }
    // A stand-in helper: a shell script with the given body.
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = folder_.File(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }

    test_support::TempDir folder_;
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
        {"hangs", "exec sleep 30", LoadStatus::kTimedOut},
        {"crashes", "kill -SEGV $$", LoadStatus::kDamaged},
        {"is killed", "kill -KILL $$", LoadStatus::kDamaged},
        {"claims success but writes garbage", "printf 'not a bitmap'; exit 20", LoadStatus::kDamaged},
        {"claims success and writes nothing", "exit 20", LoadStatus::kDamaged},
        {"fails to start its work", "exit 3", LoadStatus::kDamaged},
        // The helper's own verdicts pass through.
        {"does not recognise the file", "exit 22", LoadStatus::kNotIdentified},
        {"cannot read the format", "exit 23", LoadStatus::kNotReadable},
        {"finds the image too large", "exit 25", LoadStatus::kTooLarge},
        {"answers with an unknown verdict", "exit 26", LoadStatus::kDamaged},
    };
    isolation::IsolationLimits limits;
    limits.timeLimit = std::chrono::milliseconds(1000);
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
    IsolatedDecoder missing(folder_.File("no-such-helper"));
    EXPECT_EQ(missing.Decode(image_, 0).status, LoadStatus::kNoDecoder);
}

// A helper that ends without a verdict before writing any of its result
// (killed from outside, say) is tried once more with a fresh one; one that
// had begun its answer is not, nor is a third.
TEST_F(FakeHelpers, AHelperThatDiesBeforeAnsweringIsTriedOnceMore)
{
    const std::string runs = folder_.File("runs");
    const std::string sent = folder_.File("stream");
    std::ofstream(sent, std::ios::binary) << ClaimedStream(
        {FIT_BITMAP, 4, 2, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK}, 12, 24);
    struct Case {
        const char* name;
        std::string body;
        LoadStatus expected;
        int runs;
    };
    const std::string count = "echo run >> '" + runs + "'; ";
    const std::string secondRun = "[ $(wc -l < '" + runs + "') -ge 2 ]";
    const Case cases[] = {
        {"killed the first time",
         count + "if " + secondRun + "; then cat '" + sent + "'; exit 20; fi; kill -KILL $$",
         LoadStatus::kLoaded, 2},
        {"crashes every time", count + "kill -SEGV $$", LoadStatus::kDamaged, 2},
        {"fails to start every time", count + "exit 3", LoadStatus::kDamaged, 2},
        {"dies in the middle of its answer", count + "printf 'DPBW'; kill -KILL $$",
         LoadStatus::kDamaged, 1},
        {"gives its verdict", count + "exit 24", LoadStatus::kDamaged, 1},
        {"hangs", count + "exec sleep 30", LoadStatus::kTimedOut, 1},
    };
    isolation::IsolationLimits limits;
    limits.timeLimit = std::chrono::milliseconds(1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(runs);
        IsolatedDecoder decoder(script("retry.sh", c.body), limits);
        EXPECT_EQ(decoder.Decode(image_, 0).status, c.expected);
        std::ifstream lines(runs);
        EXPECT_EQ(std::count(std::istreambuf_iterator<char>(lines), {}, '\n'), c.runs);
    }
}

// A helper may announce the pixels its image's header claims on its report
// socket; the wall limit then grows with them, up to what the bound on
// pixels allows, and no further.
TEST_F(FakeHelpers, TheWallLimitGrowsWithTheAnnouncedImage)
{
    constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
    const auto announce = [](std::uint64_t bytes) {
        return "/usr/bin/python3 -c 'import socket, struct; "
               "socket.socket(fileno=3).send(b\"H\" + struct.pack(\"=Q\", " +
               std::to_string(bytes) + "))'; ";
    };
    struct Case {
        const char* name;
        std::string body;
        LoadStatus expected;
    };
    const Case cases[] = {
        {"no announcement", "sleep 2.5; exit 22", LoadStatus::kTimedOut},
        {"a large image", announce(kGiB) + "sleep 2.5; exit 22", LoadStatus::kNotIdentified},
        {"a small image", announce(1 << 20) + "sleep 2.5; exit 22", LoadStatus::kTimedOut},
        {"beyond the bound", announce(~std::uint64_t(0)) + "sleep 6; exit 22", LoadStatus::kTimedOut},
        {"a malformed report",
         "printf 'H' | /usr/bin/python3 -c 'import socket, sys; "
         "socket.socket(fileno=3).send(sys.stdin.buffer.read())'; "
         "sleep 2.5; exit 22",
         LoadStatus::kTimedOut},
    };
    isolation::IsolationLimits limits;
    limits.pixelBytes = kGiB;
    // Room for the announcing program to start on a busy machine.
    limits.timeLimit = std::chrono::milliseconds(1500);
    limits.timePerGiB = std::chrono::milliseconds(3000);
    EXPECT_EQ(isolation::WallLimit(limits, 0), limits.timeLimit);
    EXPECT_EQ(isolation::WallLimit(limits, kGiB / 2), std::chrono::milliseconds(3000));
    EXPECT_EQ(isolation::WallLimit(limits, 4 * kGiB), std::chrono::milliseconds(4500));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDecoder decoder(script("announce.sh", c.body), limits);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(decoder.Decode(image_, 0).status, c.expected);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5500)) << "past the longest limit";
    }
}

// A helper that says its image is written whole is taken at its word
// without waiting for its end, and ended and reaped afterwards; the word
// alone proves nothing: with nothing written the program waits for the
// verdict, and a helper that tries to change its answer once it said so
// cannot make the program read a changed one.
TEST_F(FakeHelpers, AnImageSaidToBeDeliveredIsTakenAtOnceAndItsHelperEnded)
{
    const std::string sent = folder_.File("stream");
    std::ofstream(sent, std::ios::binary) << ClaimedStream(
        {FIT_BITMAP, 4, 2, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK}, 12, 24);
    const std::string pidFile = folder_.File("pid");
    const std::string delivered = "echo $$ > '" + pidFile +
                                  "'; /usr/bin/python3 -c 'import socket; "
                                  "socket.socket(fileno=3).send(b\"D\" + bytes(8))'; ";
    struct Case {
        const char* name;
        std::string body;
        LoadStatus expected;
    };
    const Case cases[] = {
        {"then hangs", "cat '" + sent + "'; " + delivered + "exec sleep 30", LoadStatus::kLoaded},
        {"with nothing written", delivered + "exit 20", LoadStatus::kDamaged},
        {"then gives another verdict", "cat '" + sent + "'; " + delivered + "exit 22",
         LoadStatus::kLoaded},
        {"then cuts its answer short",
         "cat '" + sent + "'; " + delivered + "truncate -s 8 /proc/$$/fd/1; exec sleep 30",
         LoadStatus::kLoaded},
    };
    isolation::IsolationLimits limits;
    limits.timeLimit = std::chrono::milliseconds(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(pidFile);
        IsolatedDecoder decoder(script("delivers.sh", c.body), limits);
        const Clock::time_point start = Clock::now();
        const document::DecodeResult result = decoder.Decode(image_, 0);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500)) << "it waited for the end";
        if (c.expected == LoadStatus::kLoaded && result.status != LoadStatus::kLoaded) {
            // Cut short before the program looked: what it then reads is
            // refused, never half read.
            EXPECT_STREQ(c.name, "then cuts its answer short");
            EXPECT_EQ(result.status, LoadStatus::kDamaged);
        } else {
            ASSERT_EQ(result.status, c.expected);
        }
        if (result.bitmap) {
            EXPECT_EQ(FreeImage_GetWidth(result.bitmap.get()), 4u);
            EXPECT_EQ(FreeImage_GetBits(result.bitmap.get())[0], 0x5A);
        }
        decoder.Settle();
        pid_t pid = 0;
        std::ifstream(pidFile) >> pid;
        ASSERT_GT(pid, 0);
        EXPECT_NE(kill(pid, 0), 0) << "the helper is still there";
    }
}

// Whatever went wrong, the held image stays, and the status says what it was.
TEST_F(FakeHelpers, EachFailureKeepsTheHeldImage)
{
    isolation::IsolationLimits limits;
    limits.timeLimit = std::chrono::milliseconds(1000);
    struct Case {
        const char* name;
        std::string helper;
        LoadStatus expected;
    };
    const Case cases[] = {
        {"hangs", script("hangs.sh", "exec sleep 30"), LoadStatus::kTimedOut},
        {"missing", folder_.File("no-such-helper"), LoadStatus::kNoDecoder},
        {"not executable", folder_.File("stream"), LoadStatus::kNoDecoder},
        {"crashes", script("crash.sh", "kill -SEGV $$"), LoadStatus::kDamaged},
    };
    std::ofstream(folder_.File("stream")) << "#!/bin/sh\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedDecoder decoder(c.helper, limits);
        document::SetActiveDecoder(&decoder);
        TFreeBitmap bitmap(FIT_BITMAP, 9, 7, 24);
        FIBITMAP* before = bitmap.Dib();
        const std::uint64_t generation = bitmap.Generation();
        EXPECT_EQ(bitmap.Load(image_, 0), c.expected);
        EXPECT_EQ(bitmap.Dib(), before);
        EXPECT_EQ(bitmap.Generation(), generation);
        document::SetActiveDecoder(nullptr);
    }
}

// When the system starts no more processes for the user (RLIMIT_NPROC),
// an open says so instead of calling the file damaged. Run in a child of
// its own, as an ordinary user where this one is root (whom the limit
// does not hold).
TEST_F(FakeHelpers, NoRoomForAProcessIsSaidAsSuch)
{
    const std::string encoded = [&] {
        std::ifstream in(image_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(91);
        IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
        decoder.StartAhead();
        const document::DecodeResult result =
            decoder.DecodeMemory(reinterpret_cast<const std::byte*>(encoded.data()), encoded.size(), 0);
        _exit(int(result.status));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(LoadStatus::kNoProcess));
}

TEST_F(FakeHelpers, ASecondDecodeFromTheWaitHookIsRefused)
{
    IsolatedDecoder decoder(script("slow.sh", "sleep 0.3; exit 22"));
    LoadStatus nested = LoadStatus::kLoaded;
    decoder.SetWaitHook([&] {
        if (nested == LoadStatus::kLoaded) nested = decoder.Decode(image_, 0).status;
    });
    EXPECT_EQ(decoder.Decode(image_, 0).status, LoadStatus::kNotIdentified);
    EXPECT_EQ(nested, LoadStatus::kDamaged);
}

long PeakKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A helper that handled a hostile file may say anything about the bitmap it
// decoded. Whatever shape it claims, the program refuses before allocating
// for it, quickly, and its memory does not grow with the claim.
TEST_F(FakeHelpers, AbsurdShapesAreRefusedWithoutAllocatingForThem)
{
    using isolation::BitmapShape;
    const BitmapShape rgb555{FIT_BITMAP,          67108901,          29, 16, FI16_555_RED_MASK,
                             FI16_555_GREEN_MASK, FI16_555_BLUE_MASK};
    struct Case {
        const char* name;
        std::string stream;
    };
    const Case cases[] = {
        {"the hostile bitmap's shape, no pixels", ClaimedStream(rgb555, 134217804, 0)},
        {"2^31 x 2^31 at 32 bits",
         ClaimedStream({FIT_BITMAP, 0x7FFFFFFF, 0x7FFFFFFF, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                        FI_RGBA_BLUE_MASK},
                       0xFFFFFFFC, 4096)},
        {"4 GiB of floats with a few bytes",
         ClaimedStream({FIT_RGBAF, 32768, 8192, 128, 0, 0, 0}, 524288, 1 << 20)},
        {"a pitch that lies", ClaimedStream({FIT_BITMAP, 16, 4096, 8, 0, 0, 0}, 0x10000, 4096)},
        {"masks the library cannot read",
         ClaimedStream({FIT_BITMAP, 16, 16, 16, 0x01007C00, 0, 0x1F}, 32, 512)},
    };
    isolation::IsolationLimits limits;
    limits.pixelBytes = std::uint64_t(3) << 30;
    limits.timeLimit = std::chrono::seconds(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent = folder_.File("stream");
        std::ofstream(sent, std::ios::binary) << c.stream;
        IsolatedDecoder decoder(script("liar.sh", "cat '" + sent + "'; exit 20"), limits);
        const long before = PeakKiB();
        const Clock::time_point start = Clock::now();
        const document::DecodeResult result = decoder.Decode(image_, 0);
        EXPECT_EQ(result.status, LoadStatus::kDamaged);
        EXPECT_FALSE(result.bitmap);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_LT(PeakKiB() - before, 64 * 1024) << "the program allocated for the claim";
    }
    // The same stream with the pixels it claims is taken.
    const std::string sent = folder_.File("stream");
    std::ofstream(sent, std::ios::binary) << ClaimedStream(
        {FIT_BITMAP, 16, 16, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK}, 32, 512);
    IsolatedDecoder honest(script("honest.sh", "cat '" + sent + "'; exit 20"), limits);
    const document::DecodeResult result = honest.Decode(image_, 0);
    ASSERT_EQ(result.status, LoadStatus::kLoaded);
    EXPECT_EQ(FreeImage_GetWidth(result.bitmap.get()), 16u);
    EXPECT_EQ(FreeImage_GetGreenMask(result.bitmap.get()), unsigned(FI16_565_GREEN_MASK));
}

// The helper holds images to the program's bound itself: from the header
// where the library can read it alone, otherwise from the decoded bitmap.
TEST(IsolatedDecoder, TheHelperRefusesImagesOverTheBound)
{
    test_support::TempDir folder;
    const struct {
        const char* file;
        unsigned width, height;
        LoadStatus expected;
    } cases[] = {
        {"fits.png", 400, 300, LoadStatus::kLoaded},      // 360 000 bytes of pixels
        {"over.png", 700, 500, LoadStatus::kTooLarge},    // 1 050 000: the header tells
        {"over.gif", 1100, 1000, LoadStatus::kTooLarge},  // the library reads no GIF header alone
        {"fits.gif", 1000, 1000, LoadStatus::kLoaded},
        // The row decoder's, whose pixels wait in the helper: a result file
        // with room made ahead is large beside this bound, yet taken.
        {"fits.jpg", 400, 300, LoadStatus::kLoaded},
        {"over.jpg", 700, 500, LoadStatus::kTooLarge},
    };
    isolation::IsolationLimits limits;
    limits.pixelBytes = 1 << 20;
    limits.timeLimit = std::chrono::milliseconds(5000);
    IsolatedDecoder fresh(isolation::FindDecodeHelper(""), limits);
    IsolatedDecoder ahead(isolation::FindDecodeHelper(""), limits);
    ahead.StartAhead();
    for (const auto& c : cases)
        for (IsolatedDecoder* decoder : {&fresh, &ahead}) {
            SCOPED_TRACE(std::string(c.file) +
                         (decoder == &ahead ? ", helper started ahead" : ", fresh helper"));
            const std::string path = folder.File(c.file);
            const pixels::BitmapPtr picture = test_support::MakeColour(
                c.width, c.height, 24,
                [](unsigned x, unsigned y) { return test_support::Rgb(x, y, x ^ y); });
            const bool palette = std::string(c.file).ends_with(".gif");
            const pixels::BitmapPtr saved(palette ? FreeImage_ColorQuantize(picture.get(), FIQ_WUQUANT)
                                                  : FreeImage_Clone(picture.get()));
            ASSERT_TRUE(test_support::SaveAs(saved.get(), path));
            const document::DecodeResult result = decoder->Decode(path, 0);
            EXPECT_EQ(result.status, c.expected);
            if (c.expected == LoadStatus::kLoaded)
                test_support::ExpectSameBitmap(document::DecodeFile(path, 0).bitmap.get(),
                                               result.bitmap.get());
        }
}

TEST(IsolatedDecoder, MissingAndUnreadablePathsAnswerWithoutAHelper)
{
    test_support::TempDir folder;
    // No helper at all: these must be answered before one would start.
    IsolatedDecoder decoder(folder.File("no-such-helper"));
    for (const std::string& path : {folder.File("gone.png"), folder.Path(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(decoder.Decode(path, 0).status, LoadStatus::kUnreadable);
        EXPECT_EQ(document::DecodeFile(path, 0).status, LoadStatus::kUnreadable);
    }
}

TEST(IsolatedDecoder, AFileRemovedWhileTheHelperWorksStillLoads)
{
    test_support::TempDir folder;
    const std::string path = folder.File("large.bmp");
    ASSERT_TRUE(test_support::SaveAs(
        test_support::MakeColour(3000, 2000, 24,
                                 [](unsigned x, unsigned y) { return test_support::Rgb(x, y, 7); })
            .get(),
        path));
    IsolatedDecoder decoder(isolation::FindDecodeHelper(""));
    bool removed = false;
    decoder.SetWaitHook([&] {
        if (!removed) removed = std::filesystem::remove(path);
    });
    const document::DecodeResult result = decoder.Decode(path, 0);
    ASSERT_TRUE(removed) << "the helper finished before the file could be removed";
    ASSERT_EQ(result.status, LoadStatus::kLoaded);
    EXPECT_EQ(FreeImage_GetWidth(result.bitmap.get()), 3000u);
}

TEST(IsolatedDecoder, FindsTheHelperBesideTheProgramFirst)
{
    test_support::TempDir folder;
    const std::string beside = folder.File("dipbench-decode");
    std::ofstream(beside) << "#!/bin/sh\n";
    chmod(beside.c_str(), 0755);
    EXPECT_EQ(isolation::FindDecodeHelper(folder.File("dipbench")), beside);
    // Otherwise the build tree's.
    const std::string built = isolation::FindDecodeHelper(folder.File("sub/dipbench"));
    EXPECT_NE(built, beside);
    EXPECT_TRUE(std::filesystem::is_regular_file(built));
}

}  // namespace
