#include "isolation/helper/streamed_jpeg.h"

#include "isolation/helper/jpeg_rows.h"
#include "isolation/pixel_pipe.h"
#include "isolation/wire_record.h"

namespace isolation {

StreamedJpeg StreamJpegPixels(std::FILE* file, int flag, int pipeFd,
                              const document::HeaderObserver& onHeader, pixels::BitmapPtr& header)
{
    if (flag != JPEG_DEFAULT) return StreamedJpeg::kNotTaken;
    FreeImageIO io = document::FileStreamIo();
    const long start = std::ftell(file);
    // Identified by its content, as the library's open would; by its name
    // alone it is no JPEG the row decoder can read either.
    const bool jpeg = FreeImage_GetFileTypeFromHandle(&io, file, 0) == FIF_JPEG;
    const auto giveBack = [&] {
        header.reset();
        std::fseek(file, start, SEEK_SET);
        return StreamedJpeg::kNotTaken;
    };
    if (!jpeg) return giveBack();
    // The row decoder tells a file it does not take from its header alone,
    // before the library's header load, which decodes a progressive file
    // whole.
    if (DecodeJpegRows(file, flag, [](const JpegRowsLayout&) { return false; }, {}) ==
        JpegRowsResult::kNotCovered)
        return giveBack();
    std::fseek(file, start, SEEK_SET);
    header.reset(FreeImage_LoadFromHandle(FIF_JPEG, &io, file, FIF_LOAD_NOPIXELS));
    // A small image goes inside the result file: see kPixelPipeLeast.
    if (!header || PixelBytes(ShapeOf(header.get())) < kPixelPipeLeast) return giveBack();
    std::fseek(file, start, SEEK_SET);
    if (onHeader) onHeader(header.get());

    PixelPipeWriter out(pipeFd);
    FIBITMAP* const dib = header.get();
    const JpegRowsResult result = DecodeJpegRows(
        file, flag,
        [&](const JpegRowsLayout& layout) {
            // The two loads read the same header; anything else is a fault.
            return layout.width == FreeImage_GetWidth(dib) &&
                   layout.height == FreeImage_GetHeight(dib) && layout.bpp == FreeImage_GetBPP(dib) &&
                   out.Begin(layout.height, FreeImage_GetPitch(dib));
        },
        [&](const unsigned char* rows, unsigned count, std::size_t lineBytes) {
            return out.Rows(reinterpret_cast<const std::byte*>(rows), count, lineBytes);
        });
    switch (result) {
    case JpegRowsResult::kNotCovered: return giveBack();
    case JpegRowsResult::kFailed: return StreamedJpeg::kFailed;
    case JpegRowsResult::kDone: break;
    }
    return StreamedJpeg::kSent;
}

}  // namespace isolation
