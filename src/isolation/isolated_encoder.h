#pragma once

#include "document/image_encoder.h"

#include <chrono>
#include <functional>
#include <string>

namespace isolation {

// Writes images in the sandboxed helper (dipbench-decode, its encode form in
// decode_protocol.h): the bitmap goes over in a memory file in the form the
// helper answers a decode with (bitmap_wire.h), the helper runs the
// library's writer into memory and hands the file back in another memory
// file. A writer that crashes, aborts, runs out of time or memory, or a
// helper that cannot be started, gives no file; the image is only read.
class IsolatedEncoder final : public document::ImageEncoder {
public:
    // A 100-megapixel PNG takes well under a minute here even on a busy
    // machine; far beyond that the writer is taken to hang.
    explicit IsolatedEncoder(std::string helperPath,
                             std::chrono::milliseconds timeLimit = std::chrono::seconds(120));

    // Called every few milliseconds on the calling thread while the helper
    // works, so the caller can serve its event loop (repaints) meanwhile.
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

    std::unique_ptr<document::EncodedFile> Encode(FREE_IMAGE_FORMAT fif, FIBITMAP* dib,
                                                  int flag) override;

private:
    std::string helperPath_;
    std::chrono::milliseconds timeLimit_;
    std::function<void()> waitHook_;
    bool running_ = false;
};

}  // namespace isolation
