#pragma once

#include "isolation/decode_request.h"
#include "isolation/descriptor.h"
#include "isolation/pixel_bound.h"
#include "isolation/wait_for_helper.h"
#include "isolation/waiting_helper.h"
#include "document/image_decoder.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace isolation {

struct IsolationLimits {
    // The most bytes of pixels an image may take (PixelBound); the helper's
    // memory caps follow from it.
    std::uint64_t pixelBytes = MachinePixelBound();
    // A 100-megapixel TIFF decodes in a few seconds here even on a busy
    // machine; far beyond that the decoder is taken to hang. The limit holds
    // for the whole decode, the copy into the program included.
    std::chrono::milliseconds timeLimit{30000};
    // Added to the limit for each GiB of pixels an image's header announces
    // (WallLimit). Beyond what a plain in-process load does, a decode here
    // makes two more passes over fresh pages, into the result file and into
    // the program's bitmap; so that an image which a plain load would decode
    // within the time limit is not given up, each GiB buys time for both
    // with a wide margin for a busy machine.
    std::chrono::milliseconds timePerGiB{20000};
    // How long a helper started ahead may take to acknowledge its request
    // before it is taken for dead or stopped and replaced by a fresh one.
    std::chrono::milliseconds handshake{1000};
    // Whether the program reads the pixels a helper keeps in its memory
    // (ReadHelperPixels); false behaves as a system that forbids it.
    bool helperMemoryReadable = true;
};

// The wall-clock limit of a decode whose image's header announced
// `announcedBytes` of pixels (0 for none): the time limit, stretched for
// large images, never for more than the bound on pixels. The announcement
// comes from the helper and buys it time only.
std::chrono::milliseconds WallLimit(const IsolationLimits& limits, std::uint64_t announcedBytes);

// Decodes in a separate, sandboxed helper process (dipbench-decode) and
// rebuilds the bitmap here. A good file does not fail because of its
// helper: a waiting helper that is gone or stopped is replaced by a fresh
// one, and a helper that ends without a verdict and without having written
// any of its result is tried once more with a fresh one. After that, a
// helper that crashes, is killed, runs out of memory, or hands back
// anything malformed gives LoadStatus::kDamaged; one still at work at the
// wall limit kTimedOut; none that can be started kNoProcess, kNoMemory or
// kNoDecoder after the system's reason. Unreadable files are found here,
// without a helper. An image whose pixels exceed the limit gives
// LoadStatus::kTooLarge; nothing is allocated here for it, nor for anything
// else the helper says before its result has been checked whole
// (CheckRecord). A decode that gives up frees what it allocated before it
// returns.
class IsolatedDecoder final : public document::ImageDecoder {
public:
    explicit IsolatedDecoder(std::string helperPath, IsolationLimits limits = {});
    ~IsolatedDecoder() override;
    IsolatedDecoder(const IsolatedDecoder&) = delete;
    IsolatedDecoder& operator=(const IsolatedDecoder&) = delete;

    // From now on keeps a helper started and waiting for the next decode
    // (and starts one now), so that an open pays only for the decoding.
    void StartAhead();

    // Called every few milliseconds on the calling thread while the helper
    // works, so the caller can serve its event loop (repaints) meanwhile.
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

    document::DecodeResult Decode(const std::string& utf8Path, int flag) override;
    document::DecodeResult DecodeMemory(const std::byte* data, std::size_t size, int flag) override;

    const std::string& HelperPath() const { return helperPath_; }

    // Waits for what a decode leaves to be done once it has returned: its
    // helper, if the image was taken before the helper ended, ended and
    // reaped, and the next waiting helper started. Each call of the decoder
    // does so first; for callers that look at the processes themselves.
    void Settle();

private:
    class Attempt;
    using Clock = std::chrono::steady_clock;

    document::DecodeResult Run(int inputFd, const DecodeRequest& request);
    int StartFresh(int inputFd, const DecodeRequest& request, Attempt& attempt) const;
    // `onHeader` hears the pixel bytes each header report announces.
    WaitEnd WaitForExit(Attempt& attempt, int& waitStatus, Clock::time_point start,
                        Clock::time_point& deadline,
                        const std::function<void(std::uint64_t pixelBytes)>& onHeader);
    // Does on a thread of its own what Settle waits for, so that an open
    // waits neither for a helper's teardown (a millisecond or more) nor for
    // the next one's start. The next one starts a moment later, or at once
    // when Settle is called. `readResult`, a result file read already, is
    // closed there too: freeing the pages left in it (the room its helper
    // made ahead) took half a millisecond.
    void SettleLater(pid_t finished, Descriptor readResult = Descriptor());
    // Asks a helper whose pixels could not be read from its memory to
    // write them into its result file, and waits until it has.
    bool PixelsIntoFile(Attempt& attempt, int& waitStatus, Clock::time_point start,
                        Clock::time_point& deadline);
    void Serve() const;
    unsigned CpuSeconds() const;

    std::string helperPath_;
    IsolationLimits limits_;
    std::function<void()> waitHook_;
    bool running_ = false;
    bool startAhead_ = false;
    WaitingHelper waiting_;
    std::thread settling_;  // SettleLater's; touches waiting_ and readResult_ until joined
    Descriptor readResult_;
    std::mutex settleLock_;
    std::condition_variable settleWake_;
    bool hurry_ = false;  // Settle wants the next helper now
};

// Where the helper of the program whose executable is `programPath` lives:
// beside it, in the installed libexec folder next to its bin folder, or in
// the build tree. Empty when none is there.
std::string FindDecodeHelper(const std::string& programPath);

}  // namespace isolation
