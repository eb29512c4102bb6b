#pragma once

#include "isolation/decode_request.h"
#include "isolation/pixel_bound.h"
#include "isolation/waiting_helper.h"
#include "document/image_decoder.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace isolation {

struct IsolationLimits {
    // The most bytes of pixels an image may take (PixelBound); the helper's
    // memory caps follow from it.
    std::uint64_t pixelBytes = MachinePixelBound();
    // A 100-megapixel TIFF decodes in a few seconds here even on a busy
    // machine; far beyond that the decoder is taken to hang. The limit holds
    // for the whole decode, the copy into the program included.
    std::chrono::milliseconds timeLimit{30000};
};

// Decodes in a separate, sandboxed helper process (dipbench-decode) and
// rebuilds the bitmap here. A helper that crashes, is killed, runs out of
// time or memory, or hands back anything malformed gives LoadStatus::kDamaged;
// so does a missing helper. Unreadable files are found here, without a
// helper. An image whose pixels exceed the limit gives LoadStatus::kTooLarge;
// nothing is allocated here for it, nor for anything else the helper says
// before its result has been checked whole (CheckRecord).
class IsolatedDecoder final : public document::ImageDecoder {
public:
    explicit IsolatedDecoder(std::string helperPath, IsolationLimits limits = {});

    // From now on keeps a helper started and waiting for the next decode
    // (and starts one now), so that an open pays only for the decoding.
    void StartAhead();

    // Called every few milliseconds on the calling thread while the helper
    // works, so the caller can serve its event loop (repaints) meanwhile.
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

    document::DecodeResult Decode(const std::string& utf8Path, int flag) override;
    document::DecodeResult DecodeMemory(const std::byte* data, std::size_t size, int flag) override;

    const std::string& HelperPath() const { return helperPath_; }

private:
    document::DecodeResult Run(int inputFd, const DecodeRequest& request);
    pid_t StartFresh(int inputFd, int outputFd, const DecodeRequest& request) const;
    bool WaitForExit(int pid, int& waitStatus, std::chrono::steady_clock::time_point deadline);
    unsigned CpuSeconds() const;

    std::string helperPath_;
    IsolationLimits limits_;
    std::function<void()> waitHook_;
    bool running_ = false;
    bool startAhead_ = false;
    WaitingHelper waiting_;
};

// Where the helper of the program whose executable is `programPath` lives:
// beside it, in the installed libexec folder next to its bin folder, or in
// the build tree. Empty when none is there.
std::string FindDecodeHelper(const std::string& programPath);

}  // namespace isolation
