#include "isolation/helper/encode_step.h"

#include "isolation/bitmap_wire.h"

#include <unistd.h>

#include <cerrno>

namespace isolation {

bool EncodeWireBitmap(int inputFd, int outputFd, FREE_IMAGE_FORMAT fif, int flag, std::uint64_t pixelBound)
{
    const MappedBitmap bitmap(inputFd, pixelBound);
    if (!bitmap.get()) return false;
    // Into memory first, then one write: some writers seek back and read
    // what they wrote, and some write a few bytes at a time.
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (!memory) return false;
    BYTE* data = nullptr;
    DWORD size = 0;
    bool ok = FreeImage_SaveToMemory(fif, bitmap.get(), memory, flag) &&
              FreeImage_AcquireMemory(memory, &data, &size) && size > 0;
    for (DWORD done = 0; ok && done < size;) {
        const ssize_t n = ::write(outputFd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += DWORD(n);
    }
    FreeImage_CloseMemory(memory);
    return ok;
}

}  // namespace isolation
