#pragma once

namespace test_support {

// A "<field> <n> kB" line of /proc/self/status (VmRSS:, VmHWM:…) in KiB,
// or -1 when it is missing.
long StatusKiB(const char* field);

}  // namespace test_support
