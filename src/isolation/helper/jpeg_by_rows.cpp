#include "isolation/helper/jpeg_by_rows.h"

#include "isolation/helper/jpeg_rows.h"
#include "isolation/pixel_pipe.h"
#include "isolation/wire_record.h"

#include <cstring>
#include <new>

namespace isolation {

JpegByRows DecodeJpegByRows(std::FILE* file, int flag, int pipeFd,
                            const document::HeaderObserver& onHeader, JpegRowsDecoded& decoded)
{
    if (flag != JPEG_DEFAULT) return JpegByRows::kNotTaken;
    FreeImageIO io = document::FileStreamIo();
    const long start = std::ftell(file);
    const auto giveBack = [&] {
        decoded.header.reset();
        std::fseek(file, start, SEEK_SET);
        return JpegByRows::kNotTaken;
    };
    // Identified by its content, as the library's open would; by its name
    // alone it is no JPEG the row decoder can read either.
    if (FreeImage_GetFileTypeFromHandle(&io, file, 0) != FIF_JPEG) return giveBack();
    // The row decoder tells a file it does not take from its header alone,
    // before the library's header load, which decodes a progressive file
    // whole.
    if (DecodeJpegRows(file, flag, [](const JpegRowsLayout&) { return false; }, {}) ==
        JpegRowsResult::kNotCovered)
        return giveBack();
    std::fseek(file, start, SEEK_SET);
    decoded.header.reset(FreeImage_LoadFromHandle(FIF_JPEG, &io, file, FIF_LOAD_NOPIXELS));
    FIBITMAP* const dib = decoded.header.get();
    if (!dib) return giveBack();
    std::fseek(file, start, SEEK_SET);
    if (onHeader) onHeader(dib);

    const std::uint32_t height = FreeImage_GetHeight(dib);
    const std::size_t pitch = FreeImage_GetPitch(dib);
    // A small image goes inside the result file: see kPixelPipeLeast.
    const bool piped = pipeFd >= 0 && PixelBytes(ShapeOf(dib)) >= kPixelPipeLeast;
    PixelPipeWriter out(pipeFd);
    std::uint32_t received = 0;
    if (!piped) {
        decoded.pixels.reset(new (std::nothrow) std::byte[pitch * height]);
        // Where the library's load runs out of memory for its bitmap.
        if (!decoded.pixels) return JpegByRows::kFailed;
    }
    const auto layout = [&](const JpegRowsLayout& given) {
        // The two loads read the same header; anything else is a fault.
        if (given.width != FreeImage_GetWidth(dib) || given.height != height ||
            given.bpp != FreeImage_GetBPP(dib))
            return false;
        return !piped || out.Begin(height, std::uint32_t(pitch));
    };
    const auto rows = [&](const unsigned char* first, unsigned count, std::size_t lineBytes) {
        const auto* bytes = reinterpret_cast<const std::byte*>(first);
        if (piped) return out.Rows(bytes, count, lineBytes);
        // The library's bitmap keeps the top line last, and zeros past each
        // line's pixels.
        for (unsigned row = 0; row < count && received < height; ++row, ++received) {
            std::byte* line = decoded.pixels.get() + std::size_t(height - 1 - received) * pitch;
            std::memcpy(line, bytes + row * lineBytes, lineBytes);
            std::memset(line + lineBytes, 0, pitch - lineBytes);
        }
        return true;
    };
    switch (DecodeJpegRows(file, flag, layout, rows)) {
    case JpegRowsResult::kNotCovered: return giveBack();
    case JpegRowsResult::kFailed: return JpegByRows::kFailed;
    case JpegRowsResult::kDone: break;
    }
    if (!piped && received != height) return JpegByRows::kFailed;
    return piped ? JpegByRows::kPiped : JpegByRows::kHeld;
}

}  // namespace isolation
