#pragma once

#include <cstdint>

namespace isolation {

struct SandboxLimits {
    std::uint64_t addressSpaceBytes = 0;  // 0 leaves it alone
    std::uint64_t outputBytes = 0;        // the largest file it may write; 0 leaves it alone
    unsigned cpuSeconds = 0;              // 0 leaves it alone
};

// How the input reaches the confined process: open before it enters, or
// still to come as descriptors in a message on a socket it holds.
enum class InputArrival { kOpenAlready, kByMessage };

// Confines the calling process for decoding files it has already open (or
// is sent): resource limits, no new privileges, then a system-call filter
// allowing only reading and writing open descriptors, memory management and
// exit, and for kByMessage receiving a message and reading a received
// descriptor's mode (which opening it as a stream asks for). Opening files,
// executing programs, making sockets and new threads or processes kill the
// process. False when any step fails (the caller must not go on).
bool EnterDecodeSandbox(const SandboxLimits& limits, InputArrival arrival = InputArrival::kOpenAlready);

}  // namespace isolation
