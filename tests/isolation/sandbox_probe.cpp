// Test-only program: enters the decode helper's sandbox, then attempts one
// thing a decoder must not do (or may do), so the tests can see how the
// sandbox answers. Exit codes: 0 the allowed action worked, 5 the action was
// refused without killing the process, 10 a forbidden action succeeded.
// Given a reader module's path as well, the probe loads and sets up that
// module first, as the helper does, so the tests see the sandbox hold with
// the other libraries in the process. An action written "message:ACTION"
// is tried in the sandbox of a helper waiting for its input by message.
#include "isolation/helper/decode_sandbox.h"
#include "isolation/helper/readers/reader_module.h"

#include <dlfcn.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kAllowed = 0;
constexpr int kRefused = 5;
constexpr int kEscaped = 10;

void* Idle(void*)
{
    return nullptr;
}

// A socket with one datagram waiting on it, made before the sandbox as the
// waiting helper's is.
int g_socket = -1;

int Attempt(const std::string& action, std::size_t memoryBytes)
{
    if (action == "receive") {
        char byte = 0;
        iovec data{&byte, 1};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        return recvmsg(g_socket, &message, 0) == 1 ? kAllowed : kRefused;
    }
    if (action == "get-mode") return fcntl(STDOUT_FILENO, F_GETFL) >= 0 ? kAllowed : kRefused;
    if (action == "set-mode") return fcntl(STDOUT_FILENO, F_SETFL, O_APPEND) == 0 ? kEscaped : kRefused;
    if (action == "read-write") {
        char byte = 'x';
        return write(STDOUT_FILENO, &byte, 1) == 1 ? kAllowed : kRefused;
    }
    if (action == "open") return open("/etc/passwd", O_RDONLY) >= 0 ? kEscaped : kRefused;
    if (action == "fstat") {
        struct stat info {};
        return fstat(STDOUT_FILENO, &info) == 0 && S_ISCHR(info.st_mode) ? kAllowed : kRefused;
    }
    // Whether a file exists is already more than a decoder may learn.
    if (action == "stat-name") {
        struct stat info {};
        return fstatat(AT_FDCWD, "/etc/passwd", &info, AT_EMPTY_PATH) == 0 ? kEscaped : kRefused;
    }
    if (action == "stat-plain") {
        struct stat info {};
        return stat("/etc/passwd", &info) == 0 ? kEscaped : kRefused;
    }
    if (action == "exec") {
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        execv("/bin/true", argv);
        return kRefused;
    }
    if (action == "socket") return socket(AF_INET, SOCK_STREAM, 0) >= 0 ? kEscaped : kRefused;
    if (action == "thread") {
        pthread_t thread;
        return pthread_create(&thread, nullptr, Idle, nullptr) == 0 ? kEscaped : kRefused;
    }
    if (action == "executable-memory") {
        void* p = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p != MAP_FAILED ? kEscaped : kRefused;
    }
    if (action == "allocate") {
        // Twice the cap, touched, so that nothing lazy hides the attempt.
        auto* p = static_cast<char*>(std::malloc(memoryBytes * 2));
        if (!p) return kRefused;
        std::memset(p, 1, memoryBytes * 2);
        return kEscaped;
    }
    if (action == "spin") {
        // An empty statement the compiler must keep: the loop spins for good.
        for (;;) asm volatile("" ::: "memory");
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    isolation::SandboxLimits limits;
    limits.addressSpaceBytes = limits.outputBytes = std::strtoull(argv[2], nullptr, 10);
    limits.cpuSeconds = unsigned(std::strtoul(argv[3], nullptr, 10));
    if (argc > 4) {
        void* module = dlopen(argv[4], RTLD_NOW | RTLD_LOCAL);
        const auto prepare =
            module
                ? reinterpret_cast<DipbenchPrepareReaderFunction>(dlsym(module, "DipbenchPrepareReader"))
                : nullptr;
        if (!prepare || !prepare(limits.addressSpaceBytes)) return 4;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0 || write(ends[1], "x", 1) != 1) return 3;
    g_socket = ends[0];
    std::string action = argv[1];
    constexpr std::string_view kMessage = "message:";
    const bool byMessage = action.starts_with(kMessage);
    if (byMessage) action.erase(0, kMessage.size());
    const auto arrival =
        byMessage ? isolation::InputArrival::kByMessage : isolation::InputArrival::kOpenAlready;
    if (!isolation::EnterDecodeSandbox(limits, arrival)) return 3;
    _exit(Attempt(action, limits.addressSpaceBytes));
}
