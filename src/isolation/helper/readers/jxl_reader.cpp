// The reader module for JPEG XL: libjxl with no parallel runner, so that
// everything is decoded on the calling thread (the sandbox forbids threads).
#include "isolation/helper/readers/decoded_rows.h"
#include "isolation/helper/readers/reader_module.h"

#include <jxl/decode.h>

#include <memory>
#include <new>
#include <vector>

namespace {

struct DecoderDeleter {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderDeleter>;

FIBITMAP* Decode(const unsigned char* data, std::size_t size)
{
    Decoder decoder{JxlDecoderCreate(nullptr)};
    if (!decoder) return nullptr;
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
        JXL_DEC_SUCCESS)
        return nullptr;
    if (JxlDecoderSetInput(decoder.get(), data, size) != JXL_DEC_SUCCESS) return nullptr;
    JxlDecoderCloseInput(decoder.get());

    isolation::DecodedRows rows;
    JxlPixelFormat format{};
    std::vector<std::byte> pixels;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info{};
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) return nullptr;
            // Sides as shown: the decoder applies the orientation.
            rows.width = info.orientation > JXL_ORIENT_ROTATE_180 ? info.ysize : info.xsize;
            rows.height = info.orientation > JXL_ORIENT_ROTATE_180 ? info.xsize : info.ysize;
            const bool alpha = info.alpha_bits > 0;
            rows.channels = (info.num_color_channels == 1 ? 1 : 3) + (alpha ? 1 : 0);
            const bool deep = info.bits_per_sample > 8;
            // libjxl scales 16-bit output to the full range itself.
            rows.storageBits = rows.significantBits = deep ? 16 : 8;
            format = {rows.channels, deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t bytes = 0;
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &bytes) != JXL_DEC_SUCCESS)
                return nullptr;
            try {
                pixels.resize(bytes);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.data(), bytes) !=
                JXL_DEC_SUCCESS)
                return nullptr;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; animations show it as well.
            rows.top = pixels.data();
            rows.stride = std::size_t(rows.width) * rows.channels * (rows.storageBits / 8);
            if (pixels.size() < rows.stride * rows.height) return nullptr;
            return isolation::BitmapFromRows(rows);
        default:
            // An error, or the input ending before an image: damaged.
            return nullptr;
        }
    }
}

}  // namespace

extern "C" bool DipbenchPrepareReader(std::uint64_t)
{
    // Creating a decoder once sets up the library's tables and its choice of
    // processor-specific code before the sandbox.
    Decoder decoder{JxlDecoderCreate(nullptr)};
    return decoder != nullptr;
}

extern "C" FIBITMAP* DipbenchReadImage(const unsigned char* data, std::size_t size)
{
    return Decode(data, size);
}
