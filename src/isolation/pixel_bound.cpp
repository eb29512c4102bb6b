/*
 * Derives the pixel-byte bound from physical memory, read through sysconf, as an eighth of it.
 */
#include "isolation/pixel_bound.h"

#include <unistd.h>

namespace isolation {

std::uint64_t PixelBoundFor(std::uint64_t physicalBytes)
{
    return physicalBytes / 8;
}

std::uint64_t MachinePixelBound()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Unknown only on exotic systems: assume a small machine.
    const std::uint64_t physical = pages > 0 && pageSize > 0
                                       ? std::uint64_t(pages) * std::uint64_t(pageSize)
                                       : std::uint64_t(4) << 30;
    // With the 4 GiB fallback this returns 512 MiB of pixels.
    return PixelBoundFor(physical);
}

}  // namespace isolation
