// What a helper is started with: its descriptors and, of the program's
// environment, only the choice of huge pages.
#include "isolation/launch_helper.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Sets an environment variable (or unsets it, for null) for the life of
// the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class LaunchHelperTest : public ::testing::Test {
protected:
    // Starts a script with the given body through LaunchHelper; what it
    // wrote to its descriptor 1.
    std::string Run(const std::string& body, int reportFd = -1)
    {
        const std::string path = folder_.File("helper.sh");
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        const int output = memfd_create("output", MFD_CLOEXEC);
        const pid_t pid = isolation::LaunchHelper(path, output, output, {}, reportFd);
        EXPECT_GE(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        std::string written(std::size_t(lseek(output, 0, SEEK_END)), '\0');
        EXPECT_EQ(pread(output, written.data(), written.size(), 0), ssize_t(written.size()));
        ::close(output);
        return written;
    }

    test_support::TempDir folder_;
};

TEST_F(LaunchHelperTest, TheHelperFollowsTheProgramsHugePageSetting)
{
    struct Case {
        const char* program;  // the program's GLIBC_TUNABLES, null: unset
        const char* helper;   // the helper's, empty: none
    };
    const Case cases[] = {
        {nullptr, ""},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program ? c.program : "(unset)");
        const ScopedVariable tunables("GLIBC_TUNABLES", c.program);
        const ScopedVariable debug("DIPBENCH_DEBUG_FREEIMAGE", nullptr);
        EXPECT_EQ(Run("printf '%s' \"${GLIBC_TUNABLES-}\""), c.helper);
        // Nothing else of the program's environment comes along.
        EXPECT_EQ(Run("env | grep -v -e '^GLIBC_TUNABLES=' -e '^PWD=' -e '^SHLVL=' -e '^_=' || true"),
                  "");
    }
}

TEST_F(LaunchHelperTest, TheReportSocketIsDescriptorThree)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const std::string kind =
        "if [ -S /proc/$$/fd/3 ]; then echo socket; elif [ -e /proc/$$/fd/3 ]; then echo other; "
        "else echo none; fi";
    EXPECT_EQ(Run(kind, ends[1]), "socket\n");
    EXPECT_EQ(Run(kind), "none\n");
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(LaunchHelperTest, AHelperThatCannotStartGivesTheSystemsReason)
{
    errno = 0;
    EXPECT_EQ(isolation::LaunchHelper(folder_.File("none"), 0, 1, {}), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
