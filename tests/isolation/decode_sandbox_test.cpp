// The decode helper's sandbox, seen through a probe program that enters it
// and then tries one action.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

struct ProbeCase {
    const char* action;
    unsigned long long memoryBytes;
    unsigned cpuSeconds;
    int exitCode;  // expected exit code, or -1 when a signal must end it
    std::vector<int> signals;
    std::string module = {};  // a reader module loaded before the sandbox
};

// Runs the probe with its output to /dev/null; the wait status.
int RunProbe(const ProbeCase& probe)
{
    const std::string memory = std::to_string(probe.memoryBytes);
    const std::string cpu = std::to_string(probe.cpuSeconds);
    std::vector<char*> argv{const_cast<char*>(DIPBENCH_SANDBOX_PROBE), const_cast<char*>(probe.action),
                            const_cast<char*>(memory.c_str()), const_cast<char*>(cpu.c_str())};
    if (!probe.module.empty()) argv.push_back(const_cast<char*>(probe.module.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* envp[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

constexpr unsigned long long kMiB = 1024 * 1024;

void ExpectOutcome(const ProbeCase& probe)
{
    const int status = RunProbe(probe);
    ASSERT_NE(status, -1);
    if (probe.exitCode >= 0) {
        ASSERT_TRUE(WIFEXITED(status))
            << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), probe.exitCode);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_NE(std::find(probe.signals.begin(), probe.signals.end(), WTERMSIG(status)),
                  probe.signals.end())
            << "signal " << WTERMSIG(status);
    }
}

TEST(DecodeSandbox, AllowsDecodingAndKillsEverythingElse)
{
    const ProbeCase cases[] = {
        {"read-write", 512 * kMiB, 5, 0, {}},
        {"fstat", 512 * kMiB, 5, 0, {}},
        {"open", 512 * kMiB, 5, -1, {SIGSYS}},
        // A name is never looked up, not even to tell whether it exists.
        {"stat-name", 512 * kMiB, 5, 5, {}},
        {"stat-plain", 512 * kMiB, 5, 5, {}},
        {"exec", 512 * kMiB, 5, -1, {SIGSYS}},
        {"socket", 512 * kMiB, 5, -1, {SIGSYS}},
        {"thread", 512 * kMiB, 5, -1, {SIGSYS}},
        {"executable-memory", 512 * kMiB, 5, -1, {SIGSYS}},
        // The memory cap refuses the allocation; the decoder then fails.
        {"allocate", 256 * kMiB, 5, 5, {}},
        // The processor-time backstop ends a spinning decoder by itself.
        {"spin", 512 * kMiB, 1, -1, {SIGXCPU, SIGKILL}},
    };
    for (const ProbeCase& probe : cases) {
        SCOPED_TRACE(probe.action);
        ExpectOutcome(probe);
    }
}

// A helper started ahead waits inside the sandbox; receiving its request
// and opening the descriptor that came with it as a stream are all it gains.
TEST(DecodeSandbox, AWaitingHelperMayReceiveItsRequestAndNothingMore)
{
    const ProbeCase cases[] = {
        {"message:receive", 512 * kMiB, 5, 0, {}},
        {"message:get-mode", 512 * kMiB, 5, 0, {}},
        {"message:fstat", 512 * kMiB, 5, 0, {}},
        {"message:stat-name", 512 * kMiB, 5, 5, {}},
        {"message:read-write", 512 * kMiB, 5, 0, {}},
        {"message:set-mode", 512 * kMiB, 5, -1, {SIGSYS}},
        {"message:open", 512 * kMiB, 5, -1, {SIGSYS}},
        {"message:exec", 512 * kMiB, 5, -1, {SIGSYS}},
        {"message:socket", 512 * kMiB, 5, -1, {SIGSYS}},
        {"message:thread", 512 * kMiB, 5, -1, {SIGSYS}},
        {"message:executable-memory", 512 * kMiB, 5, -1, {SIGSYS}},
        {"message:allocate", 256 * kMiB, 5, 5, {}},
        // A helper given its input before the sandbox receives nothing.
        {"receive", 512 * kMiB, 5, -1, {SIGSYS}},
        {"get-mode", 512 * kMiB, 5, -1, {SIGSYS}},
    };
    for (const ProbeCase& probe : cases) {
        SCOPED_TRACE(probe.action);
        ExpectOutcome(probe);
    }
}

// The fallback readers' libraries (libheif with its codecs, libjxl, QtGui)
// are in the process when the filter goes on; nothing they set up may open
// a way around it.
TEST(DecodeSandbox, StillKillsWithEachReaderModuleLoaded)
{
    for (const std::string module :
         {DIPBENCH_READ_HEIF_MODULE, DIPBENCH_READ_JXL_MODULE, DIPBENCH_READ_BMP_MODULE}) {
        const ProbeCase cases[] = {
            {"read-write", 512 * kMiB, 5, 0, {}, module},
            {"fstat", 512 * kMiB, 5, 0, {}, module},
            {"stat-name", 512 * kMiB, 5, 5, {}, module},
            {"open", 512 * kMiB, 5, -1, {SIGSYS}, module},
            {"exec", 512 * kMiB, 5, -1, {SIGSYS}, module},
            {"socket", 512 * kMiB, 5, -1, {SIGSYS}, module},
            {"thread", 512 * kMiB, 5, -1, {SIGSYS}, module},
            {"executable-memory", 512 * kMiB, 5, -1, {SIGSYS}, module},
            {"allocate", 256 * kMiB, 5, 5, {}, module},
        };
        for (const ProbeCase& probe : cases) {
            SCOPED_TRACE(module + " " + probe.action);
            ExpectOutcome(probe);
        }
    }
}

}  // namespace
