#pragma once

#include "document/image_decoder.h"

#include <FreeImage.h>

#include <functional>

namespace document {

// Decodes in this process: what the decode helper runs inside its sandbox,
// and what tests compare it with. The program itself never links it.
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
// DecodeFile in two halves: opening (OpenForDecoding) and the library's
// part on the open file, whose name only serves to identify the format by
// extension.
DecodeResult DecodeOpenFile(std::FILE* file, const std::string& utf8Path, int flag,
                            const HeaderObserver& onHeader = {});
// The library's stream procedures over a FILE* of ours (the handle), as
// DecodeOpenFile reads through them.
FreeImageIO FileStreamIo();
DecodeResult DecodeBuffer(const std::byte* data, std::size_t size, int flag,
                          const HeaderObserver& onHeader = {});

}  // namespace document
