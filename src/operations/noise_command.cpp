#include "operations/noise_command.h"

#include "document/free_win_bitmap.h"
#include "operations/salt_pepper_noise.h"
#include "operations/status_texts.h"
#include "platform/number_parse.h"

#include <algorithm>
#include <cstddef>
#include <vector>

using platform::MessageIcon;

namespace operations {

namespace {

RGBQUAD Grey(bool white)
{
    const BYTE level = white ? 255 : 0;
    return RGBQUAD{level, level, level, 0};
}

// `count` writes into a 24-bit image, written straight into its scan lines.
// FreeImage_SetPixelColor re-reads type, depth, size and pitch through half
// a dozen library calls for every pixel, and those calls' stack traffic
// queues up behind each pixel store that misses the cache, so a large image
// took several times as long as the writes themselves. Nothing here changes
// the image's depth or size, so the layout is read once, and the writes are
// drawn a batch at a time and then stored in a tight loop whose only stores
// are the pixels. The draws keep their order, so the result is the same.
void AddNoise24(TFreeWinBitmap& bitmap, platform::RandomSource& random, std::int64_t count,
                unsigned width, unsigned height)
{
    BYTE* const bits = FreeImage_GetBits(bitmap.Dib());
    const std::size_t pitch = FreeImage_GetPitch(bitmap.Dib());
    std::vector<NoiseWrite> batch(std::size_t(std::min<std::int64_t>(count, 4096)));
    for (std::int64_t left = count; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(left, std::int64_t(batch.size())));
        for (std::size_t k = 0; k < n; ++k) batch[k] = DrawNoiseWrite(random, width, height);
        for (std::size_t k = 0; k < n; ++k) {
            BYTE* pixel = bits + batch[k].y * pitch + std::size_t(batch[k].x) * 3;
            pixel[0] = pixel[1] = pixel[2] = batch[k].white ? 255 : 0;
        }
        left -= std::int64_t(n);
    }
    bitmap.PixelsWritten();
}

}  // namespace

void mniSaltPepperClick(DocumentWindow& window, platform::RandomSource& random)
{
    platform::UserDialogs& dialogs = window.Dialogs();
    const std::optional<QString> text =
        dialogs.Prompt(QStringLiteral("椒盐噪声"), QStringLiteral("请输入椒盐噪声密度："), QString());
    if (!text) return;
    double density = 0.0;
    if (!platform::TryStrToFloat(*text, density)) {
        dialogs.Message(QStringLiteral("密度应当为有效浮点值"), QString(), MessageIcon::kWarning);
        return;
    }
    if (!(density > 0.0 && density <= 1.0)) {
        dialogs.Message(QStringLiteral("密度应当为[0, 1]之间的有效浮点值"), QStringLiteral("错误"),
                        MessageIcon::kWarning);
        return;
    }

    TFreeWinBitmap& bitmap = window.Bitmap();
    const unsigned width = bitmap.GetWidth();
    const unsigned height = bitmap.GetHeight();
    const std::int64_t count = NoiseCount(std::int64_t(width) * height, density);
    if (count > 0) {
        BusyCursor busy(window);
        // Converted only when there is something to write, so a density too
        // small for one write keeps the image's depth.
        if (bitmap.GetBitsPerPixel() == 24 || bitmap.ConvertTo24Bits()) {
            AddNoise24(bitmap, random, count, width, height);
        } else {
            // Images the library cannot make 24 bits (non-standard types)
            // are offered every write all the same; it refuses them too.
            for (std::int64_t i = 0; i < count; ++i) {
                const NoiseWrite write = DrawNoiseWrite(random, width, height);
                RGBQUAD colour = Grey(write.white);
                bitmap.SetPixelColor(write.x, write.y, &colour);
            }
        }
        // Only the last depth would be visible, so it is shown once.
        ShowDepth(window);
    }
    window.RequestRepaint();
}

}  // namespace operations
