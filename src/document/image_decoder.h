#pragma once

#include "pixels/bitmap_ptr.h"
#include "document/load_status.h"

#include <cstddef>
#include <cstdio>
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

// Opens a file to decode, null when the path is no readable regular file
// (LoadStatus::kUnreadable). Paths are UTF-8.
std::FILE* OpenForDecoding(const std::string& utf8Path);

// The decoder image objects use, installed by the program at start-up (not
// owned). Until one is installed every decode answers LoadStatus::kNoDecoder:
// this library decodes nothing itself, so that the program's own process
// holds no codec (InProcessDecoder, in_process_decoder.h, serves the
// helper and the tests).
ImageDecoder& ActiveDecoder();
void SetActiveDecoder(ImageDecoder* decoder);  // nullptr: none

}  // namespace document
