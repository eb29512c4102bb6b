#pragma once

#include "pixels/bitmap_ptr.h"
#include "document/load_status.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace document {

struct DecodeResult {
    LoadStatus status = LoadStatus::kDamaged;
    pixels::BitmapPtr bitmap;  // set exactly when status is Loaded
};

// Identification and decoding of one file: content first
// (FreeImage_GetFileType), then the extension (FreeImage_GetFIFFromFilename),
// then FreeImage_Load with the flag given. Paths are UTF-8.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    virtual DecodeResult Decode(const std::string& utf8Path, int flag) = 0;
    // The same for an encoded image held in memory (a pasted PNG, say):
    // identified by content only, then FreeImage_LoadFromMemory.
    virtual DecodeResult DecodeMemory(const std::byte* data, std::size_t size, int flag) = 0;
};

// Decodes in this process.
class InProcessDecoder final : public ImageDecoder {
public:
    DecodeResult Decode(const std::string& utf8Path, int flag) override;
    DecodeResult DecodeMemory(const std::byte* data, std::size_t size, int flag) override;
};

// The plain function behind InProcessDecoder, also run by any decoder that
// does the work elsewhere.
DecodeResult DecodeFile(const std::string& utf8Path, int flag);
// Given to the two functions below, called before the full decode with the
// image's header loaded alone (FIF_LOAD_NOPIXELS), when the format can do
// that and the flag does not ask for the header only anyway; the decode
// helper uses it to refuse an image too large before decoding its pixels.
using HeaderObserver = std::function<void(FIBITMAP* header)>;
// DecodeFile in two halves: opening (null when the path is no readable
// regular file: Unreadable) and the library's part on the open file, whose
// name only serves to identify the format by extension.
std::FILE* OpenForDecoding(const std::string& utf8Path);
DecodeResult DecodeOpenFile(std::FILE* file, const std::string& utf8Path, int flag,
                            const HeaderObserver& onHeader = {});
DecodeResult DecodeBuffer(const std::byte* data, std::size_t size, int flag,
                          const HeaderObserver& onHeader = {});

// The decoder image objects use; in-process unless the program installs
// another at start-up. Not owned.
ImageDecoder& ActiveDecoder();
void SetActiveDecoder(ImageDecoder* decoder);  // nullptr restores in-process

}  // namespace document
