/*
 * Reference solutions used to test the checker: a median filter, and a Gaussian noise command
 * whose NoiseFault argument selects either no fault or one faulty variant. Both work on the
 * window's bitmap and end with a repaint request.
 */
#include "exercises/reference_solutions.h"

#include "pixels/bitmap_ptr.h"
#include "document/free_win_bitmap.h"
#include "platform/number_parse.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace exercise_check {

void ReferenceMedianFilter(DocumentWindow& window)
{
    TFreeWinBitmap& bitmap = window.Bitmap();
    const unsigned bpp = bitmap.GetBitsPerPixel();
    // Any other image type or depth is left untouched, with no message.
    if (bitmap.GetImageType() != FIT_BITMAP || (bpp != 8 && bpp != 24 && bpp != 32)) return;
    FIBITMAP* source = bitmap.Dib();
    // Reads only from the source and writes into a clone, so filtered pixels never feed later
    // windows; the clone also keeps the alpha of 32-bit pixels, since at most three channels are
    // filtered.
    pixels::BitmapPtr result(FreeImage_Clone(source));
    const int width = int(bitmap.GetWidth()), height = int(bitmap.GetHeight());
    const unsigned step = bpp / 8, pitch = FreeImage_GetPitch(source);
    const BYTE* in = FreeImage_GetBits(source);
    BYTE* out = FreeImage_GetBits(result.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (unsigned c = 0; c < std::min(step, 3u); ++c) {
                std::array<BYTE, 9> n{};
                for (int i = 0; i < 9; ++i) {
                    // Clamping repeats the edge row or column: at x = 0 the window uses columns 0,
                    // 0 and 1.
                    const int nx = std::clamp(x - 1 + i % 3, 0, width - 1);
                    const int ny = std::clamp(y - 1 + i / 3, 0, height - 1);
                    n[i] = in[ny * pitch + nx * step + c];
                }
                // The partial sort places the fifth smallest of nine values, the median, at index
                // 4.
                std::nth_element(n.begin(), n.begin() + 4, n.end());
                out[y * pitch + x * step + c] = n[4];
            }
    bitmap.Replace(std::move(result));
    window.RequestRepaint();
}

void ReferenceGaussianNoise(DocumentWindow& window, platform::RandomSource& program, NoiseFault fault)
{
    const std::optional<QString> text =
        window.Dialogs().Prompt(QStringLiteral("高斯噪声"), QStringLiteral("请输入标准差："), QString());
    if (!text) return;
    double typed = 0.0;
    // !(typed >= 0.0) also rejects NaN, which fails every comparison.
    if (!platform::TryStrToFloat(*text, typed) || !(typed >= 0.0)) {
        window.Dialogs().Message(QStringLiteral("标准差应当为非负的有效浮点值"), QString(),
                                 platform::MessageIcon::kWarning);
        return;
    }
    double sigma = fault == NoiseFault::kAsksForTheVariance ? std::sqrt(typed) : typed;
    if (fault == NoiseFault::kHalfTheDeviation) sigma /= 2;
    const double shift = fault == NoiseFault::kShiftsTheMean ? 5.0 : 0.0;
    // A fresh source with a fixed seed on each call repeats the same noise every run, which the
    // two-runs property catches.
    platform::RandomSource fixed(1);
    platform::RandomSource& random = fault == NoiseFault::kOwnFixedSeed ? fixed : program;

    TFreeWinBitmap& bitmap = window.Bitmap();
    if (bitmap.GetImageType() != FIT_BITMAP) return;
    // Standard bitmaps of another depth are converted first, so the loop can treat each line as
    // three bytes per pixel.
    if (bitmap.GetBitsPerPixel() != 24 && !bitmap.ConvertTo24Bits()) return;
    for (unsigned y = 0; y < bitmap.GetHeight(); ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.Dib(), int(y));
        for (unsigned i = 0; i < bitmap.GetWidth() * 3; ++i) {
            const long sum = std::lround(line[i] + shift + sigma * random.StandardNormal());
            // Wrapping keeps the low 8 bits, e.g. -5 becomes 251; otherwise the sum is clamped to
            // 0..255.
            line[i] = BYTE(fault == NoiseFault::kWrapsRound ? sum & 0xFF : std::clamp(sum, 0L, 255L));
        }
    }
    // The writes went through raw scan lines, so the wrapper is told about them afterwards through
    // PixelsWritten.
    bitmap.PixelsWritten();
    window.RequestRepaint();
}

}  // namespace exercise_check
