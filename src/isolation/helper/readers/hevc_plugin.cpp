/*
 * Lets libheif decode HEVC images with libde265 through a decoder plug-in. NewDecoder creates one
 * libde265 context per image, and PushData splits libheif's length-prefixed data into NAL units
 * and queues each one. DecodeImage then flushes the input and runs de265_decode until a picture
 * comes out, and CopyPicture copies its planes into a new heif_image. Nothing here starts
 * libde265's worker threads, so all decoding happens inside the de265_decode calls on the caller's
 * thread.
 */
#include "isolation/helper/readers/hevc_plugin.h"

#include <libde265/de265.h>
#include "isolation/helper/readers/heif_plugin_results.h"

#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cstdint>
#include <cstring>

namespace isolation {
namespace {

using heif_plugin::Failure;
using heif_plugin::NoAction;
using heif_plugin::Ok;

// Above the priority of the library's own HEVC plug-in.
constexpr int kPriority = 200;

const char* PluginName()
{
    return "libde265, single-threaded";
}

int Supports(heif_compression_format format)
{
    // Returning 0 declines every other format, so libheif never offers this plug-in anything but
    // HEVC.
    return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error NewDecoder(void** decoder)
{
    de265_decoder_context* context = de265_new_decoder();
    // On failure *decoder is left untouched, and libheif gets no context to free.
    if (!context) return Failure("cannot create decoder");
    // Damaged pictures are not shown half decoded.
    de265_set_parameter_bool(context, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 1);
    *decoder = context;
    return Ok();
}

void FreeDecoder(void* decoder)
{
    de265_free_decoder(static_cast<de265_decoder_context*>(decoder));
}

// libheif hands over NAL units each behind a four-byte big-endian length.
heif_error PushData(void* decoder, const void* data, size_t size)
{
    auto* context = static_cast<de265_decoder_context*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    // Subtracting cannot underflow, because `at` never passes `size`. For example, with size 10
    // and a first length of 3, `at` becomes 4 and then 7; the 3 bytes left cannot hold a length,
    // so the loop ends and the check below fails.
    while (size - at >= 4) {
        const std::uint32_t length = (std::uint32_t(bytes[at]) << 24) |
                                     (std::uint32_t(bytes[at + 1]) << 16) |
                                     (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
        at += 4;
        // Comparing against the bytes left, rather than computing at + length, keeps a huge length
        // from overflowing.
        if (length > size - at) return Failure("NAL unit longer than the data");
        // A single still picture needs no presentation time or user data, hence 0 and null.
        if (!de265_isOK(de265_push_NAL(context, bytes + at, int(length), 0, nullptr)))
            return Failure("cannot queue NAL unit");
        at += length;
    }
    // Any 1 to 3 trailing bytes fail here, while an empty push (size 0) succeeds.
    return at == size ? Ok() : Failure("truncated NAL unit length");
}

heif_chroma ChromaOf(de265_chroma chroma)
{
    switch (chroma) {
    case de265_chroma_mono: return heif_chroma_monochrome;
    case de265_chroma_420: return heif_chroma_420;
    case de265_chroma_422: return heif_chroma_422;
    // 4:4:4 and any other value map to 4:4:4.
    default: return heif_chroma_444;
    }
}

heif_error CopyPicture(const de265_image* picture, heif_image** out)
{
    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool mono = chroma == de265_chroma_mono;
    heif_image* image = nullptr;
    // The image takes its size from plane 0, the luma plane.
    heif_error error = heif_image_create(
        de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, ChromaOf(chroma), &image);
    if (error.code != heif_error_Ok) return error;
    constexpr heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    // A monochrome picture copies only Y. Otherwise each plane uses its own width and height as
    // libde265 reports them.
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int width = de265_get_image_width(picture, c), height = de265_get_image_height(picture, c);
        const int bits = de265_get_bits_per_pixel(picture, c);
        error = heif_image_add_plane(image, channels[c], width, height, bits);
        if (error.code != heif_error_Ok) {
            // Releasing the image on failure means the caller never receives a partly filled
            // image.
            heif_image_release(image);
            return error;
        }
        int inStride = 0, outStride = 0;
        const std::uint8_t* in = de265_get_image_plane(picture, c, &inStride);
        std::uint8_t* plane = heif_image_get_plane(image, channels[c], &outStride);
        // Samples take whole bytes. At 10 bits, (10+7)/8 gives 2 bytes, so a plane 100 wide copies
        // 200 bytes per row.
        const std::size_t rowBytes = std::size_t(width) * ((bits + 7) / 8);
        // The copy goes row by row because the two strides can differ, and only the sample bytes
        // of each row are copied.
        for (int y = 0; y < height; ++y)
            std::memcpy(plane + std::size_t(y) * outStride, in + std::size_t(y) * inStride, rowBytes);
    }
    *out = image;
    return Ok();
}

heif_error DecodeImage(void* decoder, heif_image** out)
{
    auto* context = static_cast<de265_decoder_context*>(decoder);
    // Flushing marks the end of the input, so the decoder emits the last picture instead of
    // waiting for more data.
    if (!de265_isOK(de265_flush_data(context))) return Failure("cannot flush");
    int more = 1;
    while (more) {
        more = 0;
        const de265_error error = de265_decode(context, &more);
        // Waiting for input is not treated as damage; the loop continues while `more` stays set.
        if (!de265_isOK(error) && error != DE265_ERROR_WAITING_FOR_INPUT_DATA)
            return Failure("damaged stream");
        if (const de265_image* picture = de265_get_next_picture(context)) {
            const heif_error copied = CopyPicture(picture, out);
            // The picture is released only after its planes have been copied, and it is not
            // touched afterwards.
            de265_release_next_picture(context);
            return copied;
        }
    }
    return Failure("no picture decoded");
}

// Requests for strict decoding are accepted and ignored.
void SetStrict(void*, int) {}

// The fields follow libheif's version 3 layout. The final id string matches kSingleThreadHevcId.
const heif_decoder_plugin kPlugin = {
    3,           PluginName, NoAction,    NoAction,  Supports,         NewDecoder,
    FreeDecoder, PushData,   DecodeImage, SetStrict, "dipbench-de265",
};

}  // namespace

const heif_decoder_plugin& SingleThreadHevcPlugin()
{
    // kPlugin has static storage, so the returned reference stays valid for the program's
    // lifetime.
    return kPlugin;
}

}  // namespace isolation
