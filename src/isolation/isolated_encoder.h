#pragma once

#include "document/image_encoder.h"
#include "isolation/jpeg_stream.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace isolation {

// Writes images in the sandboxed helper (dipbench-decode, its encode form in
// decode_protocol.h): the bitmap goes over in a memory file in the form the
// helper answers a decode with (bitmap_wire.h), the helper runs the
// library's writer into memory and hands the file back in another memory
// file. The commonest save, JPEG with the default flag of an image that
// the lean JPEG writer takes (JpegStreamFor), goes to that writer instead,
// which takes the rows down a pipe as it encodes them and gives the same
// file. A writer that crashes, aborts, runs out of time or memory, or a
// helper that cannot be started, gives no file; the image is only read.
class IsolatedEncoder final : public document::ImageEncoder {
public:
    // A 100-megapixel PNG takes well under a minute here even on a busy
    // machine; far beyond that the writer is taken to hang.
    explicit IsolatedEncoder(std::string helperPath,
                             std::chrono::milliseconds timeLimit = std::chrono::seconds(120));

    // Called every few milliseconds on the calling thread while the helper
    // works, so the caller can serve its event loop (repaints) meanwhile;
    // not while rows go down the pipe to the JPEG writer, which reads them
    // from the image itself.
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

    // The lean JPEG writer to use; found beside the helper by default, and
    // none (every JPEG goes to the helper) when the path is empty.
    void SetJpegWriter(std::string path) { jpegWriterPath_ = std::move(path); }

    std::unique_ptr<document::EncodedFile> Encode(FREE_IMAGE_FORMAT fif, FIBITMAP* dib,
                                                  int flag) override;

private:
    // What both kinds of helper are handed.
    struct Handover {
        FIBITMAP* dib;
        int output;
        std::uint64_t pixelBound;
        std::chrono::steady_clock::time_point deadline;
    };
    // Each starts its helper and hands it the image; the process id, or -1
    // when it could not start (a helper that could not be handed the image
    // is killed, and ends in its wait).
    pid_t HandToHelper(const Handover& handover, FREE_IMAGE_FORMAT fif, int flag) const;
    pid_t HandToJpegWriter(const Handover& handover, const JpegStream& stream) const;
    std::string CpuSeconds() const;

    std::string helperPath_;
    std::string jpegWriterPath_;
    std::chrono::milliseconds timeLimit_;
    std::function<void()> waitHook_;
    bool running_ = false;
};

// The lean JPEG writer beside the helper at `helperPath`; empty when there
// is none.
std::string FindJpegWriter(const std::string& helperPath);

}  // namespace isolation
