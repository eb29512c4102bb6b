// The reader module for HEIC/HEIF and AVIF: libheif, with its HEVC and AV1
// decoding replaced by plug-ins that stay on this thread (hevc_plugin.h,
// av1_plugin.h): the sandbox kills the helper on any new thread.
#include "isolation/helper/readers/av1_plugin.h"
#include "isolation/helper/readers/decoded_rows.h"
#include "isolation/helper/readers/hevc_plugin.h"
#include "isolation/helper/readers/reader_module.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace {

template <typename T, void (*Release)(T*)>
struct Releaser {
    void operator()(T* p) const { Release(p); }
};
using Context = std::unique_ptr<heif_context, Releaser<heif_context, heif_context_free>>;
using Handle =
    std::unique_ptr<heif_image_handle, Releaser<const heif_image_handle, heif_image_handle_release>>;
using Image = std::unique_ptr<heif_image, Releaser<const heif_image, heif_image_release>>;

}  // namespace

extern "C" bool DipbenchPrepareReader(std::uint64_t)
{
    if (heif_init(nullptr).code != heif_error_Ok) return false;
    return heif_register_decoder_plugin(&isolation::SingleThreadHevcPlugin()).code == heif_error_Ok &&
           heif_register_decoder_plugin(&isolation::SingleThreadAv1Plugin()).code == heif_error_Ok;
}

extern "C" FIBITMAP* DipbenchReadImage(const unsigned char* data, std::size_t size)
{
    Context context{heif_context_alloc()};
    if (!context) return nullptr;
    // Grid images decode their tiles on this thread too.
    heif_context_set_max_decoding_threads(context.get(), 0);
    if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code !=
        heif_error_Ok)
        return nullptr;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return nullptr;
    Handle handle{rawHandle};

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const bool deep = bits > 8;
    isolation::DecodedRows rows;
    rows.width = std::uint32_t(heif_image_handle_get_width(handle.get()));
    rows.height = std::uint32_t(heif_image_handle_get_height(handle.get()));
    rows.channels = alpha ? 4 : 3;
    rows.storageBits = deep ? 16 : 8;
    rows.significantBits = deep ? unsigned(bits) : 8;

    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    // Both plug-ins outrank the library's own, whatever decoder the file's
    // brands would suggest.
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, nullptr).code !=
        heif_error_Ok)
        return nullptr;
    Image image{rawImage};
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels) return nullptr;
    // The decoded image is the one to trust: transformations may have
    // swapped its sides.
    rows.width = std::uint32_t(heif_image_get_width(image.get(), heif_channel_interleaved));
    rows.height = std::uint32_t(heif_image_get_height(image.get(), heif_channel_interleaved));
    if (deep)
        rows.significantBits =
            unsigned(heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved));
    rows.top = reinterpret_cast<const std::byte*>(pixels);
    rows.stride = std::size_t(stride);
    return isolation::BitmapFromRows(rows);
}
