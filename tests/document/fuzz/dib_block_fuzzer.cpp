// libFuzzer target for the clipboard block reader: any program can put any
// bytes on the clipboard under our type, so reading them must never go
// outside the block or allocate what the block cannot fill.
#include "document/dib_block.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> block(reinterpret_cast<const std::byte*>(data), size);
    pixels::BitmapPtr dib = document::CopyFromHandle(block);
    if (!dib) return 0;
    // Whatever was accepted must copy out as a block that reads back.
    const std::vector<std::byte> again = document::CopyToHandle(dib.get());
    if (!document::CopyFromHandle(again)) std::abort();
    return 0;
}
