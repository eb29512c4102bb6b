#include "isolation/launch_helper.h"

#include "isolation/decode_protocol.h"
#include "platform/huge_pages.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace isolation {

pid_t LaunchHelper(const std::string& path, int inputFd, int outputFd,
                   std::vector<std::string> arguments, int reportFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    // Codecs print warnings of their own about damaged files.
    const char* debug = std::getenv("DIPBENCH_DEBUG_FREEIMAGE");
    if (!debug) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (reportFd >= 0) posix_spawn_file_actions_adddup2(&actions, reportFd, kReportDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions,
                                             reportFd >= 0 ? kReportDescriptor + 1 : STDERR_FILENO + 1);

    std::string program = path;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string debugSetting = std::string("DIPBENCH_DEBUG_FREEIMAGE=") + (debug ? debug : "");
    // Huge pages for the decoder's large buffers (the bitmap above all) when
    // the program has them: on virtual machines the first touch of each
    // ordinary page costs several microseconds, more than decoding the
    // pixels on it. A user who turned them off has them off here too.
    const std::optional<std::string> hugePages =
        platform::HugePagesSetting(std::getenv("GLIBC_TUNABLES"));
    std::string tunables = "GLIBC_TUNABLES=" + hugePages.value_or("");
    std::vector<char*> envp;
    if (hugePages) envp.push_back(tunables.data());
    if (debug) envp.push_back(debugSetting.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) return pid;
    errno = spawned;
    return -1;
}

}  // namespace isolation
