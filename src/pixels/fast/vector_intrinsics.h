#pragma once

// The compiler's vector intrinsics, for every kernel that uses them. GCC
// 12's AVX-512 intrinsics start many results from an undefined register,
// which its own uninitialised-value warnings then report at every use (a
// fault of the compiler, mended in GCC 13); the warnings are silenced for
// these headers alone, so that real ones in the kernels still show.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
