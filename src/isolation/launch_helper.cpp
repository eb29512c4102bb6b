#include "isolation/launch_helper.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>

namespace isolation {

pid_t LaunchHelper(const std::string& path, int inputFd, int outputFd,
                   std::vector<std::string> arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    // Codecs print warnings of their own about damaged files.
    const char* debug = std::getenv("DIPBENCH_DEBUG_FREEIMAGE");
    if (!debug) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    std::string program = path;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string debugSetting = std::string("DIPBENCH_DEBUG_FREEIMAGE=") + (debug ? debug : "");
    // Huge pages for the decoder's large buffers (the bitmap above all): on
    // virtual machines the first touch of each ordinary page costs several
    // microseconds, more than decoding the pixels on it.
    std::string tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    std::vector<char*> envp{tunables.data()};
    if (debug) envp.push_back(debugSetting.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

}  // namespace isolation
