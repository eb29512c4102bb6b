/*
 * Implements the file helpers with POSIX calls: whole-file reads and writes, permission bits, a
 * temporary file-size limit, and a check run in a forked child.
 */
#include "support/file_checks.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    // directory_iterator skips "." and "..", and it throws if the folder cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes, mode_t mode)
{
    {
        // The stream closes at the end of this block, before chmod, so the mode is set on the
        // finished file and does not depend on the umask.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    // Drops the file-type bits and keeps the permission, setuid, setgid and sticky bits; a failed
    // stat gives 0.
    return info.st_mode & 07777;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // Without this the kernel ends the process instead of failing the write.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction_);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit changes; the hard limit stays as it was.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &old_);
    sigaction(SIGXFSZ, &oldAction_, nullptr);
}

bool AsNobody(const std::function<bool()>& check)
{
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // Groups first, then gid, then uid, because after setuid the process can no longer change
        // its groups or gid. A caller that is not root runs `check` as itself.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(2);
        // _exit skips the atexit handlers inherited from the parent. Exit code 2 marks a failed
        // switch and reads as false.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test_support
