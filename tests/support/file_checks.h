#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

// Helpers for tests of code that writes files: what a folder and a file hold
// before and after, and ways to make a write fail for real.
namespace test_support {

// The names in `folder`, sorted; hidden ones included.
std::vector<std::string> Listing(const std::string& folder);

std::string ReadBytes(const std::string& path);
// Writes `bytes` to `path` and sets its permission bits to `mode`.
void WriteBytes(const std::string& path, const std::string& bytes, mode_t mode = 0644);
// The permission bits of `path` (links followed).
mode_t ModeOf(const std::string& path);

// Makes every write beyond `bytes` of any file fail (EFBIG), as a full disk
// would, for this object's lifetime. Root is bound by it as well.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    struct sigaction oldAction_ {};
};

// Runs `check` in a child process as the unprivileged user "nobody" (root
// passes every permission check, so tests of refused permissions would
// prove nothing otherwise) and returns its answer. `check` must only touch
// paths that nobody can reach.
bool AsNobody(const std::function<bool()>& check);

}  // namespace test_support
