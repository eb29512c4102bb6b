#pragma once

#include <FreeImage.h>

#include <cstddef>

namespace pixels {

// Memory of our own for the pixels of one bitmap, not cleared. Empty when
// it cannot be had.
class PixelMemory {
public:
    enum class Kind {
        // An anonymous mapping, committed page by page as it is written (a
        // claimed size costs address space, not memory, until the pixels
        // arrive), on 2 MiB pages where the system gives them on request.
        kMapped,
        // From the heap, whose freed blocks the next image of the size
        // finds still mapped, or a large block kept from a bitmap freed
        // just before (spare_block.h).
        kHeap,
    };

    PixelMemory() = default;
    explicit PixelMemory(std::size_t bytes, Kind kind = Kind::kMapped);
    ~PixelMemory();
    PixelMemory(PixelMemory&& other) noexcept;
    PixelMemory& operator=(PixelMemory&& other) noexcept;
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void Free();

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // what was allocated: size_ or more
    Kind kind_ = Kind::kMapped;
};

// A bitmap whose pixels live in `memory` instead of the library's own
// allocation (FreeImage_ConvertFromRawBitsEx without a copy): the library
// frees only its header, so the memory is kept with the bitmap until
// UnloadBitmap frees both.
void AdoptPixels(FIBITMAP* dib, PixelMemory memory);

// Whether `dib`'s pixels are memory adopted for it.
bool HasAdoptedPixels(FIBITMAP* dib);

// FreeImage_Unload, and the memory of pixels adopted for the bitmap. Every
// bitmap of the program is freed through here.
void UnloadBitmap(FIBITMAP* dib);

}  // namespace pixels
