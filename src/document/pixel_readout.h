#pragma once

#include <FreeImage.h>

#include <QString>

namespace document {

// One pixel of `dib` as the pointer read-out shows it: "(x, y)" in image
// coordinates (0-based, top row first), two spaces, then its value:
//   24/32-bit and 16-bit 5-5-5/5-6-5 colour   R r  G g  B b  (A a for 32 bits)
//   8-bit grey (levels, not a palette)        灰度 v
//   1-, 4- and 8-bit palette                  索引 i  R r  G g  B b
//   16-bit and 32-bit integer, float, double  灰度 v
//   16-bit-per-channel and float colour       R r  G g  B b  (A a with alpha)
//   complex                                   实部 a  虚部 b
// 16-bit packed colour shows each channel widened to 8 bits as the library
// converts it. Empty for a point outside the image or an image without
// pixels.
QString PixelReadout(FIBITMAP* dib, unsigned x, unsigned y);

}  // namespace document
