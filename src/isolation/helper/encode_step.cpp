#include "isolation/helper/encode_step.h"

#include "isolation/bitmap_wire.h"

namespace isolation {
namespace {

// The library's writers over a stdio stream, as FreeImage_Save gives them a
// file. Not its memory stream: where a writer seeks past the end (TIFF and
// PSD align their blocks so) a file reads back zeros and the memory stream
// whatever its buffer held, and the file saved would differ.
unsigned DLL_CALLCONV StreamRead(void* buffer, unsigned size, unsigned count, fi_handle stream)
{
    return unsigned(std::fread(buffer, size, count, static_cast<std::FILE*>(stream)));
}
unsigned DLL_CALLCONV StreamWrite(void* buffer, unsigned size, unsigned count, fi_handle stream)
{
    return unsigned(std::fwrite(buffer, size, count, static_cast<std::FILE*>(stream)));
}
int DLL_CALLCONV StreamSeek(fi_handle stream, long offset, int origin)
{
    return std::fseek(static_cast<std::FILE*>(stream), offset, origin);
}
long DLL_CALLCONV StreamTell(fi_handle stream)
{
    return std::ftell(static_cast<std::FILE*>(stream));
}

}  // namespace

bool EncodeWireBitmap(int inputFd, std::FILE* output, FREE_IMAGE_FORMAT fif, int flag,
                      std::uint64_t pixelBound, std::span<std::byte> room)
{
    const pixels::BitmapPtr bitmap = ReadBitmapInto(inputFd, pixelBound, room);
    if (!bitmap) return false;
    FreeImageIO io{StreamRead, StreamWrite, StreamSeek, StreamTell};
    return FreeImage_SaveToHandle(fif, bitmap.get(), &io, output, flag) && std::fflush(output) == 0 &&
           !std::ferror(output);
}

}  // namespace isolation
