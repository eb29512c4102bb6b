#pragma once

#include "document/image_decoder.h"
#include "isolation/helper/fallback_format.h"
#include "isolation/helper/readers/reader_module.h"

#include <cstdint>
#include <string>

namespace isolation {

// The helper's second chance for inputs FreeImage gives no bitmap for:
// HEIC/HEIF/AVIF, JPEG XL and the Windows bitmap variants FreeImage refuses,
// read by other well-kept libraries in the same sandboxed process.
class FallbackStep {
public:
    // Before the sandbox: looks at the first bytes of the input on `fd` and,
    // when they are one of the fallback formats, loads that format's reader
    // module from `moduleFolder` and lets it set itself up. Other inputs load
    // nothing. False when the module is missing or cannot set up; the input
    // then goes to FreeImage alone.
    bool Prepare(int fd, const std::string& moduleFolder, std::uint64_t memoryBytes);

    // Inside the sandbox, after FreeImage: its result when it has a bitmap or
    // no reader was prepared; otherwise the reader's on the whole input on
    // `fd` (Loaded, or Damaged when the reader fails).
    document::DecodeResult After(document::DecodeResult freeImage, int fd) const;

    FallbackFormat Format() const { return format_; }

private:
    FallbackFormat format_ = FallbackFormat::kNone;
    DipbenchReadImageFunction read_ = nullptr;
};

// The fallback format of the input on `fd`, from its first bytes (read
// without moving its offset); kNone when they cannot be read.
FallbackFormat SniffInput(int fd);

// The folder of the running executable, where the reader modules lie beside
// the helper.
std::string ExecutableFolder();

}  // namespace isolation
