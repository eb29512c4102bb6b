#pragma once

#include <FreeImage.h>

namespace test_support {

// What a round trip through the clipboard block must keep: image type, size,
// depth, colour masks, palette, the pixel rows and the resolution. Reports
// each difference as a test failure.
void ExpectSameImage(FIBITMAP* expected, FIBITMAP* actual);

// Everything the program can observe of a bitmap through the library, the
// thumbnail included: ExpectSameImage, then the stored header, the padding
// bytes, transparency, background, ICC profile and metadata.
void ExpectSameBitmap(FIBITMAP* expected, FIBITMAP* actual);

}  // namespace test_support
