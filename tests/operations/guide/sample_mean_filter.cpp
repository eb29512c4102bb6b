#include "operations/guide/sample_mean_filter.h"

#include "pixels/bitmap_ptr.h"
#include "document/free_win_bitmap.h"
#include "operations/status_texts.h"

#include <algorithm>

namespace guide_sample {

void MeanFilter3x3(const std::uint8_t* source, std::uint8_t* target, unsigned width, unsigned height,
                   std::size_t pitch, unsigned step)
{
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // At the border only the neighbours inside the image count.
            const unsigned left = x > 0 ? x - 1 : 0, right = std::min(x + 1, width - 1);
            const unsigned low = y > 0 ? y - 1 : 0, high = std::min(y + 1, height - 1);
            unsigned sum = 0, count = 0;
            for (unsigned ny = low; ny <= high; ++ny)
                for (unsigned nx = left; nx <= right; ++nx, ++count)
                    sum += source[ny * pitch + nx * step];
            target[y * pitch + x * step] = std::uint8_t((sum + count / 2) / count);
        }
    }
}

void mniAverageFltClick(DocumentWindow& window)
{
    TFreeWinBitmap& bitmap = window.Bitmap();
    // Like the library's own operations, refuse what we cannot filter
    // (no image, floating-point and other special types): nothing changes.
    if (bitmap.GetImageType() != FIT_BITMAP) return;
    BusyCursor busy(window);

    // 8-bit grey, 24-bit and 32-bit images are filtered as they are; other
    // depths and colour palettes become 24-bit colour first.
    const unsigned bpp = bitmap.GetBitsPerPixel();
    const bool grey = bpp == 8 && FreeImage_GetColorType(bitmap.Dib()) == FIC_MINISBLACK;
    if (!grey && bpp != 24 && bpp != 32 && !bitmap.ConvertTo24Bits()) return;

    // Filter into a copy, then hand the copy to the image object.
    FIBITMAP* source = bitmap.Dib();
    pixels::BitmapPtr result(FreeImage_Clone(source));
    if (!result) return;
    const unsigned step = bitmap.GetBitsPerPixel() / 8;
    const unsigned colourChannels = std::min(step, 3u);  // the alpha channel stays as it was
    for (unsigned channel = 0; channel < colourChannels; ++channel)
        MeanFilter3x3(FreeImage_GetBits(source) + channel, FreeImage_GetBits(result.get()) + channel,
                      bitmap.GetWidth(), bitmap.GetHeight(), FreeImage_GetPitch(source), step);
    bitmap.Replace(std::move(result));

    operations::ShowDepth(window);  // the depth may have changed
    window.RequestRepaint();
}

}  // namespace guide_sample
