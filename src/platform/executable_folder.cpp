/*
 * Finds the running executable's folder from the kernel's /proc link.
 */
#include "platform/executable_folder.h"

#include <limits.h>
#include <unistd.h>

namespace platform {

std::string ExecutableFolder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // A result that fills the whole buffer may have been cut short, so it counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

}  // namespace platform
