#include "document/png_encoding.h"

#include "pixels/bitmap_ptr.h"

namespace document {
namespace {

bool PngHolds(FIBITMAP* dib)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    if (type == FIT_BITMAP) return FreeImage_FIFSupportsExportBPP(FIF_PNG, int(FreeImage_GetBPP(dib)));
    return FreeImage_FIFSupportsExportType(FIF_PNG, type);
}

QByteArray Encode(FIBITMAP* dib)
{
    QByteArray result;
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (!memory) return result;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_SaveToMemory(FIF_PNG, dib, memory, PNG_DEFAULT) &&
        FreeImage_AcquireMemory(memory, &data, &size))
        result = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    FreeImage_CloseMemory(memory);
    return result;
}

}  // namespace

QByteArray EncodePng(FIBITMAP* dib)
{
    if (!dib) return {};
    if (PngHolds(dib)) return Encode(dib);
    pixels::BitmapPtr standard(FreeImage_GetImageType(dib) == FIT_BITMAP
                                   ? FreeImage_ConvertTo24Bits(dib)
                                   : FreeImage_ConvertToStandardType(dib, TRUE));
    if (!standard || !PngHolds(standard.get())) return {};
    return Encode(standard.get());
}

}  // namespace document
