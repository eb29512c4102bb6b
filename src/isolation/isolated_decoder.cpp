#include "isolation/isolated_decoder.h"

#include "isolation/decode_protocol.h"
#include "isolation/bitmap_wire.h"
#include "isolation/descriptor.h"
#include "isolation/launch_helper.h"
#include "isolation/wait_for_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace isolation {

using document::DecodeResult;
using document::LoadStatus;
using document::OpenForDecoding;
using pixels::BitmapPtr;

namespace {

using Clock = std::chrono::steady_clock;

// Below this a result file is freed in a moment.
constexpr long long kLargeFile = 64ll << 20;

DecodeResult Failed(LoadStatus status = LoadStatus::kDamaged)
{
    DecodeResult result;
    result.status = status;
    return result;
}

// Closing a result file still holding gigabytes (a read given up at the
// time limit) frees its pages then and there, which takes seconds: let a
// thread of its own wait for that instead of the caller's event loop.
void CloseInBackground(Descriptor& file)
{
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || info.st_blocks * 512 < kLargeFile) return;
    try {
        std::thread([fd = file.get()] { ::close(fd); }).detach();
        file.release();
    } catch (const std::system_error&) {
        // Closed here after all.
    }
}

}  // namespace

IsolatedDecoder::IsolatedDecoder(std::string helperPath, IsolationLimits limits)
    : helperPath_(std::move(helperPath)), limits_(limits)
{
}

void IsolatedDecoder::StartAhead()
{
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
    if (input.get() < 0) return Failed();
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
    // A backstop for the helper alone; the wall-clock limit is what counts.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits_.timeLimit).count();
    return unsigned(std::max<long long>(1, seconds + 1));
}

pid_t IsolatedDecoder::StartFresh(int inputFd, int outputFd, const DecodeRequest& request) const
{
    std::vector<std::string> arguments{request.fileMode ? kFileMode : kMemoryMode,
                                       std::to_string(request.flag), std::to_string(limits_.pixelBytes),
                                       std::to_string(CpuSeconds())};
    if (request.fileMode) arguments.push_back(request.name);
    return LaunchHelper(helperPath_, inputFd, outputFd, std::move(arguments));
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

    const Clock::time_point deadline = Clock::now() + limits_.timeLimit;
    const WaitingHelper::Handed handed = waiting_.Hand(request, inputFd);
    Descriptor output(handed.pid >= 0 ? handed.outputFd : memfd_create("dipbench-decoded", MFD_CLOEXEC));
    if (output.get() < 0) return Failed();
    struct CloseLater {
        Descriptor& file;
        ~CloseLater() { CloseInBackground(file); }
    } closeLater{output};

    pid_t pid = handed.pid >= 0 ? handed.pid : StartFresh(inputFd, output.get(), request);
    if (pid < 0) return Failed();
    int waitStatus = 0;
    bool ended = WaitForExit(pid, waitStatus, deadline);
    if (ended && handed.pid >= 0 && WIFEXITED(waitStatus) &&
        WEXITSTATUS(waitStatus) == kExitStartFresh) {
        // An input for one of the readers a waiting helper cannot load. It
        // left the input unread; the fresh helper reads it from the start,
        // into an output holding nothing yet.
        const bool rewound = lseek(inputFd, 0, SEEK_SET) == 0 && ftruncate(output.get(), 0) == 0 &&
                             lseek(output.get(), 0, SEEK_SET) == 0;
        pid = rewound ? StartFresh(inputFd, output.get(), request) : -1;
        ended = pid >= 0 && WaitForExit(pid, waitStatus, deadline);
    }
    // The next decode's helper starts now, while the user looks at this one.
    if (startAhead_) waiting_.Start(helperPath_, limits_.pixelBytes, CpuSeconds());
    if (!ended || !WIFEXITED(waitStatus)) return Failed();

    const int code = WEXITSTATUS(waitStatus) - isolation::kExitStatusBase;
    if (code < int(LoadStatus::kLoaded) || code > int(LoadStatus::kTooLarge)) return Failed();
    DecodeResult result;
    result.status = LoadStatus(code);
    if (result.status == LoadStatus::kLoaded) {
        // A large copy keeps the caller's events served and the time limit.
        const auto between = [&] {
            if (Clock::now() >= deadline) return false;
            if (waitHook_) waitHook_();
            return true;
        };
        result.bitmap = ReadBitmap(output.get(), limits_.pixelBytes, between);
        if (!result.bitmap) result.status = LoadStatus::kDamaged;
    }
    return result;
}

bool IsolatedDecoder::WaitForExit(int pid, int& waitStatus, Clock::time_point deadline)
{
    return WaitForHelper(pid, waitStatus, deadline, waitHook_);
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
