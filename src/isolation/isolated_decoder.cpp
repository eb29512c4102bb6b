#include "isolation/isolated_decoder.h"

#include "isolation/decode_protocol.h"
#include "isolation/bitmap_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

namespace isolation {

using document::BitmapPtr;
using document::DecodeResult;
using document::LoadStatus;
using document::OpenForDecoding;

namespace {

using Clock = std::chrono::steady_clock;

// How often the wait hook runs while the helper works.
constexpr std::chrono::milliseconds kWaitSlice{10};
// Below this a result file is freed in a moment.
constexpr long long kLargeFile = 64ll << 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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

bool Reaped(int pid, int& waitStatus)
{
    int result;
    do {
        result = waitpid(pid, &waitStatus, 0);
    } while (result < 0 && errno == EINTR);
    return result == pid;
}

}  // namespace

IsolatedDecoder::IsolatedDecoder(std::string helperPath, IsolationLimits limits)
    : helperPath_(std::move(helperPath)), limits_(limits)
{
}

DecodeResult IsolatedDecoder::Decode(const std::string& utf8Path, int flag)
{
    // Opening stays here so the helper never needs to open anything; a file
    // removed while the helper starts is still read through this descriptor.
    std::FILE* file = OpenForDecoding(utf8Path);
    if (!file) return Failed(LoadStatus::kUnreadable);
    const std::string name = std::filesystem::u8path(utf8Path).filename().string();
    DecodeResult result =
        Run(fileno(file), {isolation::kFileMode, std::to_string(flag),
                           std::to_string(limits_.pixelBytes), std::to_string(CpuSeconds()), name});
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
    return Run(input.get(), {isolation::kMemoryMode, std::to_string(flag),
                             std::to_string(limits_.pixelBytes), std::to_string(CpuSeconds())});
}

unsigned IsolatedDecoder::CpuSeconds() const
{
    // A backstop for the helper alone; the wall-clock limit is what counts.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits_.timeLimit).count();
    return unsigned(std::max<long long>(1, seconds + 1));
}

DecodeResult IsolatedDecoder::Run(int inputFd, std::vector<std::string> arguments)
{
    // The wait hook serves events; one of them must not start a second decode.
    if (running_) return Failed();
    running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};

    const Clock::time_point deadline = Clock::now() + limits_.timeLimit;
    Descriptor output(memfd_create("dipbench-decoded", MFD_CLOEXEC));
    if (output.get() < 0) return Failed();
    struct CloseLater {
        Descriptor& file;
        ~CloseLater() { CloseInBackground(file); }
    } closeLater{output};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
    // Codecs print warnings of their own about damaged files.
    const char* debug = std::getenv("DIPBENCH_DEBUG_FREEIMAGE");
    if (!debug) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    std::vector<char*> argv{helperPath_.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The helper inherits nothing of the program's environment (no preloaded
    // libraries, no locale or plug-in paths).
    std::string debugSetting = std::string("DIPBENCH_DEBUG_FREEIMAGE=") + (debug ? debug : "");
    // Huge pages for the decoder's large buffers (the bitmap above all): on
    // virtual machines the first touch of each ordinary page costs several
    // microseconds, more than decoding the pixels on it.
    std::string tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    std::vector<char*> envp{tunables.data()};
    if (debug) envp.push_back(debugSetting.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, helperPath_.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return Failed();

    int waitStatus = 0;
    if (!WaitForExit(pid, waitStatus, deadline) || !WIFEXITED(waitStatus)) return Failed();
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
    Descriptor exitNotice(int(syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int slice = int(std::clamp(left, std::chrono::milliseconds(0), kWaitSlice).count());
        // Without a process descriptor (kernels before 5.3) poll() only
        // sleeps and the status is polled instead.
        pollfd wait{exitNotice.get(), POLLIN, 0};
        poll(&wait, 1, slice);
        if (exitNotice.get() >= 0) {
            if (wait.revents) return Reaped(pid, waitStatus);
        } else if (waitpid(pid, &waitStatus, WNOHANG) == pid) {
            return true;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            Reaped(pid, waitStatus);
            return false;
        }
        if (waitHook_) waitHook_();
    }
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
