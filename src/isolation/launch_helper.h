#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace isolation {

// Starts the helper at `path` with `arguments` (decode_protocol.h), `inputFd`
// as its descriptor 0, `outputFd` as its 1 and nothing else of the program:
// no other descriptors and none of its environment (no preloaded libraries,
// no locale or plug-in paths). The process id, or -1 when it cannot start.
pid_t LaunchHelper(const std::string& path, int inputFd, int outputFd,
                   std::vector<std::string> arguments);

}  // namespace isolation
