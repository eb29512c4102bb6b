#pragma once

#include <FreeImage.h>

#include <QByteArray>

namespace document {

// The image as a PNG file in memory, for programs that cannot read our own
// clipboard block. Depths and types PNG cannot hold are converted first
// (16-bit colour to 24 bits, other non-standard types scaled to 8 bits);
// empty when the library cannot encode it. Written by the active encoder
// (image_encoder.h), as a saved file is.
QByteArray EncodePng(FIBITMAP* dib);

}  // namespace document
