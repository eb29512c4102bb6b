#pragma once

#include <string>

namespace test_support {

// The value of a "<field>" line of /proc/<process>/status ("self" for this
// process), leading blanks dropped; empty when the line or the process is
// missing.
std::string StatusField(const std::string& process, const char* field);

// A "<field> <n> kB" line of /proc/self/status (VmRSS:, VmHWM:…) in KiB,
// or -1 when it is missing.
long StatusKiB(const char* field);

}  // namespace test_support
