#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <memory>
#include <span>

namespace document {

// One image file encoded in full, held however its encoder holds it.
class EncodedFile {
public:
    virtual ~EncodedFile() = default;
    virtual std::span<const std::byte> Bytes() const = 0;
};

// Writes images into files held in memory: what FreeImage_Save would write
// to a file, byte for byte, done wherever the encoder does its work.
class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;
    // `dib` in format `fif` with the writer's `flag`; null when the writer
    // fails. The caller has checked that the format can write the image
    // (TFreeBitmap::CanSave).
    virtual std::unique_ptr<EncodedFile> Encode(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, int flag) = 0;
};

// The encoder image objects use. The program installs one at start-up (the
// library's writers never run in its own process); until then there is
// none, and every save fails as a write would. Not owned.
ImageEncoder* ActiveEncoder();
void SetActiveEncoder(ImageEncoder* encoder);

}  // namespace document
