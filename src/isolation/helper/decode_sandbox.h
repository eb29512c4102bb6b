#pragma once

#include <cstdint>

namespace isolation {

struct SandboxLimits {
    std::uint64_t addressSpaceBytes = 0;  // 0 leaves it alone
    std::uint64_t outputBytes = 0;        // the largest file it may write; 0 leaves it alone
    unsigned cpuSeconds = 0;              // 0 leaves it alone
};

// Confines the calling process for decoding files it has already open:
// resource limits, no new privileges, then a system-call filter allowing
// only reading and writing open descriptors, memory management and exit.
// Opening files, executing programs, sockets and new threads or processes
// kill the process. False when any step fails (the caller must not go on).
bool EnterDecodeSandbox(const SandboxLimits& limits);

}  // namespace isolation
