#pragma once

#include "isolation/early_bitmap.h"
#include "document/image_decoder.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace isolation {

struct IsolationLimits {
    // Room for a 100-megapixel image of four 16-bit channels plus the
    // decoder's own buffers.
    std::uint64_t memoryBytes = std::uint64_t(4) << 30;
    // A 100-megapixel TIFF decodes in a few seconds here even on a busy
    // machine; far beyond that the decoder is taken to hang.
    std::chrono::milliseconds timeLimit{30000};
};

// Decodes in a separate, sandboxed helper process (dipbench-decode) and
// rebuilds the bitmap here. A helper that crashes, is killed, runs out of
// time or memory, or hands back anything malformed gives LoadStatus::Damaged;
// so does a missing helper. Unreadable files are found here, without a
// helper. The bitmap is allocated here while the helper decodes, for the
// shape it announces from the file's header (EarlyBitmap).
class IsolatedDecoder final : public document::ImageDecoder {
public:
    explicit IsolatedDecoder(std::string helperPath, IsolationLimits limits = {});

    // Called every few milliseconds on the calling thread while the helper
    // works, so the caller can serve its event loop (repaints) meanwhile.
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

    document::DecodeResult Decode(const std::string& utf8Path, int flag) override;
    document::DecodeResult DecodeMemory(const std::byte* data, std::size_t size, int flag) override;

    const std::string& HelperPath() const { return helperPath_; }
    // How the last decode fared with the helper's early announcement.
    const EarlyAllocationStats& LastEarlyAllocation() const { return lastEarly_; }

private:
    document::DecodeResult run(int inputFd, std::vector<std::string> arguments);
    bool waitForExit(int pid, int& waitStatus, EarlyBitmap& early);
    unsigned cpuSeconds() const;

    std::string helperPath_;
    IsolationLimits limits_;
    std::function<void()> waitHook_;
    bool running_ = false;
    EarlyAllocationStats lastEarly_;
};

// Where the helper of the program whose executable is `programPath` lives:
// beside it, in the installed libexec folder next to its bin folder, or in
// the build tree. Empty when none is there.
std::string FindDecodeHelper(const std::string& programPath);

}  // namespace isolation
