#include "isolation/early_bitmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace isolation {

EarlyBitmap::EarlyBitmap(std::uint64_t maxPixelBytes) : maxPixelBytes_(maxPixelBytes)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // Only this side must never block: the helper's one small write always
    // fits into the pipe.
    fcntl(readEnd_, F_SETFL, fcntl(readEnd_, F_GETFL) | O_NONBLOCK);
}

EarlyBitmap::~EarlyBitmap()
{
    CloseHelperEnd();
    closeReadEnd();
}

void EarlyBitmap::CloseHelperEnd()
{
    if (writeEnd_ >= 0) ::close(writeEnd_);
    writeEnd_ = -1;
}

void EarlyBitmap::closeReadEnd()
{
    if (readEnd_ >= 0) ::close(readEnd_);
    readEnd_ = -1;
}

void EarlyBitmap::Receive()
{
    if (readEnd_ < 0) return;
    ssize_t n;
    do {
        n = ::read(readEnd_, message_ + received_, sizeof message_ - received_);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) return;
    if (n > 0) received_ += std::size_t(n);
    // Done on the end of the channel, an error, or the first whole message:
    // anything the helper sends after that is ignored, so it cannot make the
    // program allocate more than once.
    if (n > 0 && received_ < sizeof message_) return;
    closeReadEnd();
    if (received_ < sizeof message_) return;

    stats_.announced = true;
    const std::optional<BitmapShape> shape = ParseShape(message_, sizeof message_);
    if (shape) bitmap_ = AllocateBitmap(*shape, maxPixelBytes_);
    stats_.allocated = bitmap_ != nullptr;
    stats_.refused = !stats_.allocated;
}

}  // namespace isolation
