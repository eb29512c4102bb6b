#pragma once

#include <cstddef>
#include <span>

// Which of the helper's other readers an input is for, told from its first
// bytes alone. The helper looks before entering the sandbox, so that only the
// libraries that input needs are loaded, and files FreeImage reads start as
// fast as ever.
namespace isolation {

enum class FallbackFormat { kNone, kHeif, kJpegXl, kBmpVariant };

// How many leading bytes SniffFallbackFormat wants; fewer will do for short
// inputs.
inline constexpr std::size_t kSniffBytes = 64;

// kHeif: an ISO media file whose file-type box names a HEIF or AVIF brand.
// kJpegXl: a JPEG XL code stream or container signature.
// kBmpVariant: a Windows bitmap FreeImage may refuse: an info header other
// than the 12-, 40- and 64-byte ones it reads, bit-field compression
// (masks other than 555/565/888), or 8-bit run-length compression.
FallbackFormat SniffFallbackFormat(std::span<const std::byte> head);

// The reader module's file name for the format; null for kNone.
const char* FallbackModuleName(FallbackFormat format);

}  // namespace isolation
