#pragma once

namespace pixels {

// Which instructions a kernel may use: the best this processor has, or
// those every x86-64 processor has, so that the tests can check both here.
enum class Kernels { kBest, kPortable };

}  // namespace pixels
