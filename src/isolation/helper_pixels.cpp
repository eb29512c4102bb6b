#include "isolation/helper_pixels.h"

#include <sys/uio.h>

#include <cerrno>

namespace isolation {

pixels::PixelMemory ReadHelperPixels(pid_t pid, std::uint64_t address, std::uint64_t bytes,
                                     bool& refused)
{
    if (pid <= 0 || address == 0 || !PixelsMayWaitInHelper(bytes)) return {};
    // From the heap, as the pixels copied out of a result file: the last
    // image's freed block is found there with its pages in place.
    pixels::PixelMemory memory(std::size_t(bytes), pixels::PixelMemory::Kind::kHeap);
    if (!memory) return {};
    iovec local{memory.data(), std::size_t(bytes)};
    iovec remote{reinterpret_cast<void*>(std::uintptr_t(address)), std::size_t(bytes)};
    ssize_t read = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    while (read < 0 && errno == EINTR) read = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (read < 0 && (errno == EPERM || errno == ENOSYS)) refused = true;
    if (read != ssize_t(bytes)) return {};
    return memory;
}

}  // namespace isolation
