/*
 * A libheif decoder plug-in built on dav1d, set up with one thread, a delay of one frame and
 * all_layers off. libheif drives it through the kPlugin table. NewDecoder makes a Decoder,
 * PushData copies the compressed bytes into its pending buffer once, and DecodeImage feeds that
 * buffer to dav1d. DecodeImage then copies the first picture out as a new heif_image with Y, Cb
 * and Cr planes, or Y alone for monochrome. FreeDecoder releases the buffer, the context and the
 * Decoder. Supports claims AV1 only, at kPriority.
 */
#include "isolation/helper/readers/av1_plugin.h"

#include <dav1d/dav1d.h>
#include "isolation/helper/readers/heif_plugin_results.h"

#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace isolation {
namespace {

using heif_plugin::Failure;
using heif_plugin::NoAction;
using heif_plugin::Ok;

// Above the priorities of the library's own AV1 plug-ins.
constexpr int kPriority = 200;

// The dav1d context and the single pending data buffer. pending.sz stays non-zero until dav1d has
// taken all of it, which is how PushData refuses a second push and DecodeImage knows when nothing
// is left to send.
struct Decoder {
    Dav1dContext* context = nullptr;
    Dav1dData pending{};
};

const char* PluginName()
{
    return "dav1d, single-threaded";
}

int Supports(heif_compression_format format)
{
    // Every other format answers 0, so this plug-in is never chosen for it.
    return format == heif_compression_AV1 ? kPriority : 0;
}

heif_error NewDecoder(void** out)
{
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = 1;  // no worker threads at all
    // One frame of delay, so a picture can be returned as soon as its data is decoded.
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    auto* decoder = new Decoder;
    if (dav1d_open(&decoder->context, &settings) != 0) {
        delete decoder;
        return Failure("cannot create decoder");
    }
    *out = decoder;
    return Ok();
}

void FreeDecoder(void* raw)
{
    auto* decoder = static_cast<Decoder*>(raw);
    // pending may already be empty once dav1d_send_data has taken all of it, or if nothing was
    // ever pushed.
    dav1d_data_unref(&decoder->pending);
    dav1d_close(&decoder->context);
    delete decoder;
}

heif_error PushData(void* raw, const void* data, size_t size)
{
    auto* decoder = static_cast<Decoder*>(raw);
    // One push per decoder: while data is still pending, a second push fails instead of replacing
    // it.
    if (decoder->pending.sz) return Failure("data pushed twice");
    // The bytes go into a buffer dav1d owns, so decoding does not depend on the caller's buffer
    // after this call.
    std::uint8_t* copy = dav1d_data_create(&decoder->pending, size);
    if (!copy) return Failure("out of memory");
    std::memcpy(copy, data, size);
    return Ok();
}

heif_chroma ChromaOf(Dav1dPixelLayout layout)
{
    switch (layout) {
    case DAV1D_PIXEL_LAYOUT_I400: return heif_chroma_monochrome;
    case DAV1D_PIXEL_LAYOUT_I420: return heif_chroma_420;
    case DAV1D_PIXEL_LAYOUT_I422: return heif_chroma_422;
    // I444, and any layout not listed above, maps to 4:4:4.
    default: return heif_chroma_444;
    }
}

heif_error CopyPicture(const Dav1dPicture& picture, heif_image** out)
{
    const bool mono = picture.p.layout == DAV1D_PIXEL_LAYOUT_I400;
    heif_image* image = nullptr;
    heif_error error = heif_image_create(picture.p.w, picture.p.h,
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                         ChromaOf(picture.p.layout), &image);
    if (error.code != heif_error_Ok) return error;
    // Chroma is halved across for 4:2:0 and 4:2:2 and down for 4:2:0 only. Adding the shift before
    // shifting rounds up, so the odd last column survives: a width of 5 gives a chroma width of 3.
    const int shiftX =
        picture.p.layout == DAV1D_PIXEL_LAYOUT_I420 || picture.p.layout == DAV1D_PIXEL_LAYOUT_I422;
    const int shiftY = picture.p.layout == DAV1D_PIXEL_LAYOUT_I420;
    constexpr heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    // Samples deeper than 8 bits take two bytes each, so each row copies width × 2 bytes.
    const int bytesPerSample = picture.p.bpc > 8 ? 2 : 1;
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int width = c ? (picture.p.w + shiftX) >> shiftX : picture.p.w;
        const int height = c ? (picture.p.h + shiftY) >> shiftY : picture.p.h;
        error = heif_image_add_plane(image, channels[c], width, height, picture.p.bpc);
        if (error.code != heif_error_Ok) {
            heif_image_release(image);
            return error;
        }
        int outStride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, channels[c], &outStride);
        const auto* in = static_cast<const std::uint8_t*>(picture.data[c]);
        // dav1d keeps one stride for luma and one that both chroma planes share.
        const std::ptrdiff_t inStride = picture.stride[c ? 1 : 0];
        for (int y = 0; y < height; ++y)
            std::memcpy(plane + std::size_t(y) * outStride, in + y * inStride,
                        std::size_t(width) * bytesPerSample);
    }
    *out = image;
    return Ok();
}

heif_error DecodeImage(void* raw, heif_image** out)
{
    auto* decoder = static_cast<Decoder*>(raw);
    Dav1dPicture picture{};
    // Feed the data until the decoder takes all of it or has a picture.
    for (int rounds = 0; rounds < 1024; ++rounds) {
        if (decoder->pending.sz) {
            const int sent = dav1d_send_data(decoder->context, &decoder->pending);
            // EAGAIN here means dav1d's input is full. The data stays pending and the loop tries
            // to take a picture first.
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) return Failure("damaged stream");
        }
        const int got = dav1d_get_picture(decoder->context, &picture);
        if (got == 0) {
            const heif_error copied = CopyPicture(picture, out);
            dav1d_picture_unref(&picture);
            return copied;
        }
        if (got != DAV1D_ERR(EAGAIN)) return Failure("damaged stream");
        // Nothing left to send and still no picture: the data held no complete frame.
        if (!decoder->pending.sz) break;
    }
    return Failure("no picture decoded");
}

void SetStrict(void*, int) {}

// A version-3 table: name, init and deinit (nothing to do), format check, create, free, push,
// decode, strict decoding (ignored) and the plug-in's id name.
const heif_decoder_plugin kPlugin = {
    3,           PluginName, NoAction,    NoAction,  Supports,         NewDecoder,
    FreeDecoder, PushData,   DecodeImage, SetStrict, "dipbench-dav1d",
};

}  // namespace

const heif_decoder_plugin& SingleThreadAv1Plugin()
{
    // The table has static storage, so the reference stays valid for as long as libheif keeps it
    // registered.
    return kPlugin;
}

}  // namespace isolation
