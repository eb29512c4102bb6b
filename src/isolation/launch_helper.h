#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace isolation {

// Starts the helper at `path` with `arguments` (decode_protocol.h), `inputFd`
// as its descriptor 0, `outputFd` as its 1, `reportFd` (when not -1) as its
// 3 (the report socket, or the wait form's pixel pipe) and nothing else of the program: no other
// descriptors and none of its environment (no preloaded libraries, no locale or plug-in paths) but its
// choice of huge pages. The process id, or -1 with errno set to the
// system's reason when it cannot start (EAGAIN: no room for another
// process; ENOMEM: out of memory; ENOENT, EACCES: no helper to run).
pid_t LaunchHelper(const std::string& path, int inputFd, int outputFd,
                   std::vector<std::string> arguments, int reportFd = -1);

}  // namespace isolation
