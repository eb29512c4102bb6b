// `dipbench` as users start it: the launcher becomes the program in the
// same process, with the arguments it was given and malloc's huge pages in
// the environment, keeping a choice the user made.
#include "support/painted_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::PaintedProgram;

// The NUL-separated entries of /proc/PID/<file>.
std::vector<std::string> ProcEntries(pid_t pid, const char* file)
{
    std::ifstream stream("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), {}};
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        entries.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return entries;
}

// How many of the process's mappings malloc asked huge pages for
// (madvise MADV_HUGEPAGE, "hg" among the VmFlags of /proc/PID/smaps): what
// glibc.malloc.hugetlb=1 does. The environment in /proc/PID/environ cannot
// tell: glibc cuts GLIBC_TUNABLES there while it reads it.
int HugePageMappings(pid_t pid)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    int count = 0;
    for (std::string line; std::getline(smaps, line);)
        if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos) ++count;
    return count;
}

// The sanitizers' allocator reads no glibc tunables.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMallocReadsTunables = false;
#else
constexpr bool kMallocReadsTunables = true;
#endif

std::string Image()
{
    return std::string(std::getenv("DIPBENCH_TEST_DATA")) + "/landscape.png";
}

struct TunablesCase {
    const char* given;  // null: unset
    bool hugePages;
};

const TunablesCase kTunablesCases[] = {
    {nullptr, true},
    {"glibc.malloc.arena_max=2", true},
    // The user's own choice is kept.
    {"glibc.malloc.hugetlb=0", false},
};

TEST(Launcher, BecomesTheProgramWithHugePages)
{
    const std::string program = std::filesystem::canonical(DIPBENCH_PROGRAM).string();
    for (const TunablesCase& c : kTunablesCases) {
        SCOPED_TRACE(c.given ? c.given : "(unset)");
        const std::string tunables =
            c.given ? std::string("GLIBC_TUNABLES=") + c.given : "GLIBC_TUNABLES";
        PaintedProgram started(DIPBENCH_LAUNCHER, {Image()}, {tunables});
        ASSERT_TRUE(started.Started());
        ASSERT_TRUE(started.WaitForFirstPaint(60s)) << "the program never painted its window";
        // The process started is the program now: no child was left between.
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(started.Pid()) + "/exe"),
                  program);
        EXPECT_EQ(ProcEntries(started.Pid(), "cmdline"),
                  (std::vector<std::string>{DIPBENCH_LAUNCHER, Image()}));
        if (kMallocReadsTunables) EXPECT_EQ(HugePageMappings(started.Pid()) > 0, c.hugePages);
    }
}

// What the launcher is for: the program's libraries are loaded once. The
// dynamic loader tells each library it maps (LD_DEBUG=files); a restart of
// the program for the huge pages would map Qt's twice.
TEST(Launcher, TheProgramsLibrariesAreLoadedOnce)
{
    test_support::TempDir dir;
    const std::string log = dir.File("loader.log");
    {
        PaintedProgram started(DIPBENCH_LAUNCHER, {}, {"GLIBC_TUNABLES", "LD_DEBUG=files"}, log);
        ASSERT_TRUE(started.WaitForFirstPaint(60s)) << "the program never painted its window";
    }
    std::ifstream stream(log);
    int widgets = 0;
    int lines = 0;
    for (std::string line; std::getline(stream, line); ++lines)
        if (line.find("file=libQt6Widgets.so.6 [0];  generating link map") != std::string::npos)
            ++widgets;
    ASSERT_GT(lines, 0) << "the loader said nothing";
    EXPECT_EQ(widgets, 1);
}

// The decode helper is started ahead once the window is up, waiting for the
// first open: a child of the program in the helper's wait form.
TEST(ProgramStart, KeepsAHelperWaitingOnceTheWindowIsUp)
{
    PaintedProgram started(DIPBENCH_LAUNCHER, {}, {});
    ASSERT_TRUE(started.WaitForFirstPaint(60s)) << "the program never painted its window";
    const auto waitingChild = [&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string text{std::istreambuf_iterator<char>(stat), {}};
            // pid (comm) state ppid ...: the comm may hold spaces.
            const std::size_t close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent != started.Pid()) continue;
            const std::vector<std::string> words = ProcEntries(std::stoi(name), "cmdline");
            if (words.size() > 1 && words[0].ends_with("/dipbench-decode") && words[1] == "wait")
                return true;
        }
        return false;
    };
    bool found = false;
    for (int i = 0; i < 600 && !(found = waitingChild()); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(found) << "no helper waits beside the program";
}

// Started directly, the program gets the huge pages itself by starting
// again.
TEST(Launcher, TheProgramStartedDirectlyStillHasHugePages)
{
    if (!kMallocReadsTunables) GTEST_SKIP() << "the sanitizers' allocator reads no tunables";
    for (const TunablesCase& c : kTunablesCases) {
        SCOPED_TRACE(c.given ? c.given : "(unset)");
        const std::string tunables =
            c.given ? std::string("GLIBC_TUNABLES=") + c.given : "GLIBC_TUNABLES";
        PaintedProgram started(DIPBENCH_PROGRAM, {}, {tunables});
        ASSERT_TRUE(started.WaitForFirstPaint(60s)) << "the program never painted its window";
        EXPECT_EQ(HugePageMappings(started.Pid()) > 0, c.hugePages);
    }
}

}  // namespace
