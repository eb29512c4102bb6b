#pragma once

#include "isolation/jpeg_stream.h"

#include <FreeImage.h>

#include <optional>

namespace isolation {

// What the library's JPEG writer, given `dib` and `flag`, would take from
// the bitmap besides its rows: size, components, resolution and its special
// markers (comment, ICC profile, XMP packet, raw Exif block), cut into
// markers as that writer cuts them. Nullopt where the lean writer cannot
// give the library's file: a flag other than the default, a bitmap other
// than 24-bit colour or 8-bit standard grey, a thumbnail or IPTC data
// (which the library's writer re-encodes itself), or metadata whose bytes
// that writer reads past their end.
std::optional<JpegStream> JpegStreamFor(FIBITMAP* dib, int flag);

}  // namespace isolation
