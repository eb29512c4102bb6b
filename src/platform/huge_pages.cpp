#include "platform/huge_pages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr const char* kHugePages = "glibc.malloc.hugetlb";

}  // namespace

std::optional<std::string> HugePagesSetting(const char* current)
{
    const std::string tunables = current ? current : "";
    // Tunables are colon-separated name=value pairs.
    std::size_t start = 0;
    while (start <= tunables.size()) {
        const std::size_t end = std::min(tunables.find(':', start), tunables.size());
        const std::string entry = tunables.substr(start, end - start);
        if (entry.compare(0, std::strlen(kHugePages), kHugePages) == 0 &&
            (entry.size() == std::strlen(kHugePages) || entry[std::strlen(kHugePages)] == '='))
            return entry;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> TunablesWithHugePages(const char* current)
{
    if (HugePagesSetting(current)) return std::nullopt;
    const std::string tunables = current ? current : "";
    const std::string setting = std::string(kHugePages) + "=1";
    return tunables.empty() ? setting : tunables + ":" + setting;
}

bool SetHugePagesForNextStart()
{
    const std::optional<std::string> tunables = TunablesWithHugePages(std::getenv("GLIBC_TUNABLES"));
    return tunables && setenv("GLIBC_TUNABLES", tunables->c_str(), 1) == 0;
}

void RestartWithHugePages(char** argv)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator ignores glibc's tunables.
    (void)argv;
#else
    // Set before the new start, so that even a glibc that ignores the
    // setting never makes this loop.
    if (!SetHugePagesForNextStart()) return;
    execv("/proc/self/exe", argv);
    // Not restarted (no /proc): go on with ordinary pages. The setting stays
    // in the environment, which is harmless.
#endif
}

}  // namespace platform
