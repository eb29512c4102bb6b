#include "operations/noise_command.h"

#include "document/free_win_bitmap.h"
#include "operations/salt_pepper_noise.h"
#include "operations/status_texts.h"
#include "platform/number_parse.h"

using platform::MessageIcon;

namespace operations {

void mniSaltPepperClick(DocumentWindow& window, platform::RandomSource& random)
{
    platform::UserDialogs& dialogs = window.Dialogs();
    const std::optional<QString> text =
        dialogs.Prompt(QStringLiteral("椒盐噪声"), QStringLiteral("请输入椒盐噪声密度："), QString());
    if (!text) return;
    double density = 0.0;
    if (!platform::TryStrToFloat(*text, density)) {
        dialogs.Message(QStringLiteral("密度应当为有效浮点值"), QString(), MessageIcon::Warning);
        return;
    }
    if (!(density > 0.0 && density <= 1.0)) {
        dialogs.Message(QStringLiteral("密度应当为[0, 1]之间的有效浮点值"), QStringLiteral("错误"),
                        MessageIcon::Warning);
        return;
    }

    TFreeWinBitmap& bitmap = window.Bitmap();
    const unsigned width = bitmap.GetWidth();
    const unsigned height = bitmap.GetHeight();
    const std::int64_t count = NoiseCount(std::int64_t(width) * height, density);
    if (count > 0) {
        BusyCursor busy(window);
        for (std::int64_t i = 0; i < count; ++i) {
            const NoiseWrite write = DrawNoiseWrite(random, width, height);
            // Converted at the first write only, so a density too small to
            // write anything keeps the image's depth. A refused conversion
            // is tried again before every write.
            if (bitmap.GetBitsPerPixel() != 24) bitmap.ConvertTo24Bits();
            const BYTE level = write.white ? 255 : 0;
            RGBQUAD colour{level, level, level, 0};
            bitmap.SetPixelColor(write.x, write.y, &colour);
        }
        // Only the last depth would be visible, so it is shown once.
        ShowDepth(window);
    }
    window.RequestRepaint();
}

}  // namespace operations
