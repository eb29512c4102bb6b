#pragma once

#include <string>

namespace platform {

// The folder of the running executable as the kernel names it
// (/proc/self/exe: links to it, as on a PATH, resolved), without a trailing
// slash; empty when it cannot be read.
std::string ExecutableFolder();

}  // namespace platform
