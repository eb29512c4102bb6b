#include "isolation/isolated_decoder.h"

#include "isolation/decode_protocol.h"
#include "isolation/bitmap_wire.h"
#include "isolation/descriptor.h"
#include "isolation/helper_pixels.h"
#include "isolation/helper_report.h"
#include "isolation/launch_helper.h"
#include "isolation/pixel_pipe.h"
#include "isolation/wait_for_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace isolation {

using document::DecodeResult;
using document::LoadStatus;
using document::OpenForDecoding;
using pixels::BitmapPtr;

namespace {

using Clock = std::chrono::steady_clock;

// How long after a decode the next waiting helper starts (SettleLater).
constexpr std::chrono::milliseconds kQuietAfterDecode{25};

// How much of a result file is freed at a time between the caller's turns.
constexpr off_t kReleasePiece = off_t(64) << 20;

DecodeResult Failed(LoadStatus status = LoadStatus::kDamaged)
{
    DecodeResult result;
    result.status = status;
    return result;
}

// What the system's reason for starting no helper tells the user.
LoadStatus StartFailure(int error)
{
    switch (error) {
    case EAGAIN:  // RLIMIT_NPROC, or the system's table of processes is full
    case EMFILE:
    case ENFILE: return LoadStatus::kNoProcess;
    case ENOMEM: return LoadStatus::kNoMemory;
    default: return LoadStatus::kNoDecoder;
    }
}

// Closing a result file still holding gigabytes (a decode given up at its
// time limit) would free them all in one call of seconds: its pages are
// freed from the end a piece at a time, with the caller's turns between,
// before it is closed. Nothing of it is left to outlive the decode.
void Release(Descriptor& file, const std::function<void()>& between)
{
    struct stat info {};
    if (file.get() >= 0 && fstat(file.get(), &info) == 0) {
        for (off_t size = info.st_size; size > kReleasePiece;) {
            size -= kReleasePiece;
            if (ftruncate(file.get(), size) != 0) break;
            between();
        }
    }
    file.reset();
}

// An end with one of the helper's verdicts, which stands.
bool GaveVerdict(int waitStatus)
{
    if (!WIFEXITED(waitStatus)) return false;
    const int code = WEXITSTATUS(waitStatus) - kExitStatusBase;
    return code >= int(LoadStatus::kLoaded) && code <= int(LoadStatus::kTooLarge);
}

bool EndedForAFreshHelper(int waitStatus)
{
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kExitStartFresh;
}

// A helper that says its image is written whole is still running, on its
// way out. Its result is taken at once (ReadBitmap reads each byte once,
// so nothing the helper does afterwards reaches the program) when it is
// small beside the bound on pixels; a larger one waits for the helper's end,
// which frees the helper's memory before the program's copy adds to it.
bool SmallResult(int fd, std::uint64_t most)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && info.st_size > 0 && std::uint64_t(info.st_size) <= most;
}

}  // namespace

// One helper at work on a decode: its process, the memory file it writes
// its result to (its offset, shared with the helper, shows how much it has
// written) and the socket on which it reports.
class IsolatedDecoder::Attempt {
public:
    // Frees what it holds; the process of one whose result was taken
    // before it ended, still to be ended and reaped, or -1.
    pid_t Clear(const std::function<void()>& between)
    {
        Release(output, between);
        reports.reset();
        const pid_t running = reaped ? -1 : pid;
        pid = -1;
        reaped = false;
        resultLength = 0;
        pixelsAt = 0;
        return running;
    }
    bool WroteNothing() const { return lseek(output.get(), 0, SEEK_CUR) == 0; }

    // Takes note of where the result is from a report.
    void Hear(const HelperReport& report)
    {
        if (report.kind == HelperReport::kDelivered) resultLength = report.bytes;
        if (report.kind == HelperReport::kPixelsAt) pixelsAt = report.bytes;
    }
    // Reports the helper sent before it ended and that no wait read.
    void TakeLastReports()
    {
        bool closed = false;
        while (const std::optional<HelperReport> report = TakeReport(reports.get(), closed))
            Hear(*report);
    }

    pid_t pid = -1;
    bool reaped = false;
    Descriptor output;
    Descriptor reports;
    // The result's length its delivery report gave (0: the whole file).
    std::uint64_t resultLength = 0;
    // Where the helper said it keeps the pixels its result leaves out (0:
    // nowhere).
    std::uint64_t pixelsAt = 0;
};

std::chrono::milliseconds WallLimit(const IsolationLimits& limits, std::uint64_t announcedBytes)
{
    const double gibibytes = double(std::min(announcedBytes, limits.pixelBytes)) / double(1ull << 30);
    return limits.timeLimit + std::chrono::milliseconds(
                                  static_cast<long long>(double(limits.timePerGiB.count()) * gibibytes));
}

IsolatedDecoder::IsolatedDecoder(std::string helperPath, IsolationLimits limits)
    : helperPath_(std::move(helperPath)), limits_(limits)
{
}

IsolatedDecoder::~IsolatedDecoder()
{
    Settle();
}

void IsolatedDecoder::StartAhead()
{
    Settle();
    startAhead_ = true;
    if (!waiting_.Waiting()) waiting_.Start(helperPath_, limits_.pixelBytes, CpuSeconds());
}

DecodeResult IsolatedDecoder::Decode(const std::string& utf8Path, int flag)
{
    // Opening stays here so the helper never needs to open anything; a file
    // removed while the helper starts is still read through this descriptor.
    std::FILE* file = OpenForDecoding(utf8Path);
    if (!file) return Failed(LoadStatus::kUnreadable);
    const std::string name = std::filesystem::u8path(utf8Path).filename().string();
    DecodeResult result = Run(fileno(file), {true, flag, name});
    std::fclose(file);
    return result;
}

DecodeResult IsolatedDecoder::DecodeMemory(const std::byte* data, std::size_t size, int flag)
{
    Descriptor input(memfd_create("dipbench-encoded", MFD_CLOEXEC));
    if (input.get() < 0) return Failed(StartFailure(errno));
    const char* p = reinterpret_cast<const char*>(data);
    for (std::size_t left = data ? size : 0; left > 0;) {
        const ssize_t n = ::write(input.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Failed();
        p += n;
        left -= std::size_t(n);
    }
    return Run(input.get(), {false, flag, {}});
}

unsigned IsolatedDecoder::CpuSeconds() const
{
    // A backstop for the helper alone, set before it knows its image: the
    // longest the wall limit can grow to. The wall-clock limit is what counts.
    const auto seconds =
        std::chrono::ceil<std::chrono::seconds>(WallLimit(limits_, limits_.pixelBytes)).count();
    return unsigned(std::max<long long>(1, seconds + 1));
}

void IsolatedDecoder::Settle()
{
    if (!settling_.joinable()) return;
    {
        const std::lock_guard<std::mutex> guard(settleLock_);
        hurry_ = true;
    }
    settleWake_.notify_one();
    settling_.join();
    hurry_ = false;
}

void IsolatedDecoder::SettleLater(pid_t finished, Descriptor readResult)
{
    Settle();
    readResult_ = std::move(readResult);
    const auto work = [this, finished] {
        if (finished >= 0) {
            kill(finished, SIGKILL);
            int status = 0;
            while (waitpid(finished, &status, 0) < 0 && errno == EINTR) {
            }
        }
        readResult_.reset();
        if (!startAhead_) return;
        // A helper's start (loading the library's codecs) takes a core for
        // some 30 ms. Right after a decode the program wants both for what
        // follows (the histogram, the first paint of the new image): on two
        // cores a 1 MP open's histogram took three times as long.
        {
            std::unique_lock<std::mutex> guard(settleLock_);
            settleWake_.wait_for(guard, kQuietAfterDecode, [this] { return hurry_; });
        }
        waiting_.Start(helperPath_, limits_.pixelBytes, CpuSeconds());
    };
    try {
        settling_ = std::thread(work);
    } catch (const std::system_error&) {
        work();
    }
}

void IsolatedDecoder::Serve() const
{
    if (waitHook_) waitHook_();
}

int IsolatedDecoder::StartFresh(int inputFd, const DecodeRequest& request, Attempt& attempt) const
{
    attempt.Clear([this] { Serve(); });
    // The helper reads its input from the start, whoever read it before.
    if (lseek(inputFd, 0, SEEK_SET) != 0) return errno;
    attempt.output.reset(memfd_create("dipbench-decoded", MFD_CLOEXEC));
    if (attempt.output.get() < 0) return errno;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return errno;
    attempt.reports.reset(ends[0]);
    const Descriptor helperEnd(ends[1]);
    std::vector<std::string> arguments{request.fileMode ? kFileMode : kMemoryMode,
                                       std::to_string(request.flag), std::to_string(limits_.pixelBytes),
                                       std::to_string(CpuSeconds())};
    if (request.fileMode) arguments.push_back(request.name);
    attempt.pid =
        LaunchHelper(helperPath_, inputFd, attempt.output.get(), std::move(arguments), helperEnd.get());
    return attempt.pid >= 0 ? 0 : errno;
}

DecodeResult IsolatedDecoder::Run(int inputFd, const DecodeRequest& request)
{
    // The wait hook serves events; one of them must not start a second decode.
    if (running_) return Failed();
    running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};

    const Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + limits_.timeLimit;
    Settle();
    Attempt attempt;
    // Once the result is copied out, whatever the outcome; a result read
    // whole is closed later, one given up at once.
    struct Finish {
        IsolatedDecoder& decoder;
        Attempt& attempt;
        bool read = false;
        ~Finish()
        {
            Descriptor readResult = read ? std::move(attempt.output) : Descriptor();
            decoder.SettleLater(attempt.Clear([this] { decoder.Serve(); }), std::move(readResult));
        }
    } finish{*this, attempt};
    const WaitingHelper::Handed handed =
        waiting_.Hand(request, inputFd, limits_.handshake, [this] { Serve(); });
    bool waited = handed.pid >= 0;
    int startError = 0;
    // Receives a large image's pixels while the helper decodes. Its thread
    // starts when the helper's header report announces an image large
    // enough for the pixel pipe, which the helper sends before any line: a
    // small image's open costs no thread. (Until then the pipe holds a
    // megabyte of lines.)
    PixelLanding landing;
    Descriptor pixelPipe;
    const auto heardHeader = [&](std::uint64_t pixelBytes) {
        if (pixelBytes >= kPixelPipeLeast && pixelPipe.get() >= 0)
            landing.Start(pixelPipe.release(), limits_.pixelBytes);
    };
    if (waited) {
        attempt.pid = handed.pid;
        attempt.output.reset(handed.outputFd);
        attempt.reports.reset(handed.reportFd);
        pixelPipe.reset(handed.pixelFd);
    } else {
        startError = StartFresh(inputFd, request, attempt);
    }

    int waitStatus = 0;
    bool ended = false;
    bool delivered = false;
    bool retried = false;
    while (attempt.pid >= 0) {
        const WaitEnd end = WaitForExit(attempt, waitStatus, start, deadline, heardHeader);
        ended = end == WaitEnd::kEnded;
        delivered = end == WaitEnd::kDone;
        attempt.reaped = !delivered;
        // An input for one of the readers a waiting helper cannot load: it
        // left the input unread, for a fresh helper.
        const bool startFresh = ended && waited && EndedForAFreshHelper(waitStatus);
        // Killed from outside, or a crash a second helper may not have: a
        // helper that said nothing yet is tried once more.
        const bool retry = ended && !startFresh && !retried && !GaveVerdict(waitStatus) &&
                           attempt.WroteNothing() && Clock::now() < deadline;
        if (!startFresh && !retry) break;
        retried = retried || retry;
        waited = false;
        // A fresh helper has no pixel pipe.
        landing.Stop();
        pixelPipe.reset();
        startError = StartFresh(inputFd, request, attempt);
    }
    if (attempt.pid < 0) return Failed(StartFailure(startError));
    if (!ended && !delivered) return Failed(LoadStatus::kTimedOut);
    if (!delivered && !GaveVerdict(waitStatus)) return Failed();

    DecodeResult result;
    result.status =
        delivered ? LoadStatus::kLoaded : LoadStatus(WEXITSTATUS(waitStatus) - kExitStatusBase);
    if (result.status == LoadStatus::kLoaded) {
        // A large copy keeps the caller's events served and the time limit.
        bool late = false;
        const auto between = [&] {
            Serve();
            late = Clock::now() >= deadline;
            return !late;
        };
        landing.Stop();
        if (ended) attempt.TakeLastReports();
        // Pixels left out of the result came down the pipe or wait in the
        // helper's memory.
        bool refused = false;
        const auto apart = [&](std::uint32_t height, std::uint32_t pitch) {
            if (pixels::PixelMemory landed = landing.Take(height, pitch)) return landed;
            const std::uint64_t bytes = std::uint64_t(height) * pitch;
            if (!limits_.helperMemoryReadable) {
                refused = attempt.pixelsAt != 0;
                return pixels::PixelMemory();
            }
            return ReadHelperPixels(attempt.reaped ? -1 : attempt.pid, attempt.pixelsAt, bytes, refused);
        };
        result.bitmap =
            ReadBitmap(attempt.output.get(), limits_.pixelBytes, between, apart, attempt.resultLength);
        if (!result.bitmap && refused && PixelsIntoFile(attempt, waitStatus, start, deadline))
            result.bitmap =
                ReadBitmap(attempt.output.get(), limits_.pixelBytes, between, {}, attempt.resultLength);
        if (!result.bitmap) result.status = late ? LoadStatus::kTimedOut : LoadStatus::kDamaged;
        finish.read = result.bitmap != nullptr;
    }
    return result;
}

WaitEnd IsolatedDecoder::WaitForExit(Attempt& attempt, int& waitStatus, Clock::time_point start,
                                     Clock::time_point& deadline,
                                     const std::function<void(std::uint64_t pixelBytes)>& onHeader)
{
    const auto heard = [&] {
        bool closed = false;
        while (const std::optional<HelperReport> report = TakeReport(attempt.reports.get(), closed)) {
            // An image's header announced buys it time.
            if (report->kind == HelperReport::kHeader) {
                deadline = std::max(deadline, start + WallLimit(limits_, report->bytes));
                onHeader(report->bytes);
            }
            attempt.Hear(*report);
            // A helper that keeps its pixels waits for them to be read.
            if (report->kind == HelperReport::kDelivered &&
                (attempt.pixelsAt != 0 || SmallResult(attempt.output.get(), limits_.pixelBytes / 8)))
                return Heard::kDone;
        }
        return closed ? Heard::kClosed : Heard::kListening;
    };
    return WaitForHelper(attempt.pid, waitStatus, deadline, waitHook_, attempt.reports.get(), heard);
}

bool IsolatedDecoder::PixelsIntoFile(Attempt& attempt, int& waitStatus, Clock::time_point start,
                                     Clock::time_point& deadline)
{
    attempt.pixelsAt = 0;
    attempt.resultLength = 0;
    if (::write(attempt.reports.get(), &kPixelsIntoFile, 1) != 1) return false;
    return WaitForExit(attempt, waitStatus, start, deadline, [](std::uint64_t) {}) == WaitEnd::kDone &&
           attempt.pixelsAt == 0;
}

std::string FindDecodeHelper(const std::string& programPath)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::u8path(programPath).parent_path();
    const fs::path candidates[] = {
        folder / DIPBENCH_DECODE_HELPER_NAME,
        folder / ".." / DIPBENCH_DECODE_HELPER_LIBEXEC / DIPBENCH_DECODE_HELPER_NAME,
        fs::u8path(DIPBENCH_DECODE_HELPER_BUILD_PATH),
    };
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
            return fs::weakly_canonical(candidate, error).string();
    }
    return {};
}

}  // namespace isolation
