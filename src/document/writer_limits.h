#pragma once

#include <FreeImage.h>

namespace document {

// What a writer is told about an image before it writes it.
struct WriterInput {
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    unsigned bpp = 0;
    unsigned width = 0;
    unsigned height = 0;
    bool cmyk = false;  // 32-bit pixels marked as CMYK
};

// Whether the library's writer for `fif` is known to fail on such an image
// although the format's registry admits its type and depth. Found by trying
// every depth and type at sizes around each limit:
//   - icons: only square images of 16 to 256 pixels a side;
//   - JPEG: 32 bits only for CMYK;
//   - JPEG-2000 (both forms): at least 32 pixels each way, since the encoder
//     makes six resolution levels;
//   - JPEG-XR: nothing at all in this library version (its encoder also
//     copies between overlapping buffers).
bool WriterRejects(FREE_IMAGE_FORMAT fif, const WriterInput& image);

}  // namespace document
