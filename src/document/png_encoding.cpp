/*
 * Turns an image into PNG bytes in memory. PngHolds tests whether PNG can take the image as it is,
 * and EncodePng converts it when not, then hands it to the active encoder and copies the encoded
 * bytes into a QByteArray.
 */
#include "document/png_encoding.h"

#include "document/image_encoder.h"
#include "pixels/bitmap_ptr.h"

namespace document {
namespace {

bool PngHolds(FIBITMAP* dib)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    // Standard bitmaps are judged by their bit depth, and other types by their type alone.
    if (type == FIT_BITMAP) return FreeImage_FIFSupportsExportBPP(FIF_PNG, int(FreeImage_GetBPP(dib)));
    return FreeImage_FIFSupportsExportType(FIF_PNG, type);
}

// Through the active encoder, as a saved PNG file is written.
QByteArray Encode(FIBITMAP* dib)
{
    ImageEncoder* encoder = ActiveEncoder();
    const std::unique_ptr<EncodedFile> encoded =
        encoder ? encoder->Encode(FIF_PNG, dib, PNG_DEFAULT) : nullptr;
    // No active encoder, or a failed encode, gives an empty array.
    if (!encoded) return {};
    const std::span<const std::byte> bytes = encoded->Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

QByteArray EncodePng(FIBITMAP* dib)
{
    if (!dib) return {};
    if (PngHolds(dib)) return Encode(dib);
    pixels::BitmapPtr standard(FreeImage_GetImageType(dib) == FIT_BITMAP
                                   ? FreeImage_ConvertTo24Bits(dib)
                                   : FreeImage_ConvertToStandardType(dib, TRUE));
    // The converted image is tested again, because conversion may still leave a type or depth PNG
    // refuses.
    if (!standard || !PngHolds(standard.get())) return {};
    return Encode(standard.get());
}

}  // namespace document
