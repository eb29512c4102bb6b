#pragma once

#include "document/in_process_decoder.h"
#include "pixels/bitmap_ptr.h"

#include <cstddef>
#include <cstdio>
#include <memory>

namespace isolation {

enum class JpegByRows {
    kNotTaken,  // not a JPEG the row decoder takes; the file is back at its start
    kFailed,    // the library's load would have failed too
    kPiped,     // every line went down the pixel pipe
    kHeld,      // every line is in the pixels held, laid out as the bitmap's
};

// What the row decoder made of a JPEG: the image as the library's header
// load gives it (metadata, thumbnail, resolution, palette), without pixels,
// and for kHeld its pixels, pitch × height bytes, bottom line first.
struct JpegRowsDecoded {
    pixels::BitmapPtr header;
    std::unique_ptr<std::byte[]> pixels;
};

// The open of a baseline JPEG with the default flag, the commonest open of
// a photo, through the row decoder: the library's loader's own steps, but
// without its zero-filled bitmap and its red/blue swap over it. A large
// image's lines go down the pixel pipe `pipeFd` (when not -1) as they are
// decoded, into memory the program's image then keeps, so that the pixels
// are neither assembled here nor written into the result file and copied
// out of it; a smaller one's are held for the result file. `onHeader` sees
// the header before any pixel is decoded.
JpegByRows DecodeJpegByRows(std::FILE* file, int flag, int pipeFd,
                            const document::HeaderObserver& onHeader, JpegRowsDecoded& decoded);

}  // namespace isolation
