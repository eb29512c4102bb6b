// Repaint of a large image into a window-sized view, as a ratio to filling
// the same view once with a solid colour.
#include "ratio.h"

#include "document/free_win_bitmap.h"
#include "shell/form_paint.h"
#include "support/test_images.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

const QSize kView(1920, 1000);

// Filling the view's device pixels once, at `ratio` device pixels per
// logical pixel.
double FillBaseline(int ratio)
{
    static double seconds[3] = {};
    if (seconds[ratio] == 0.0) {
        QImage target(kView * ratio, QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        seconds[ratio] = bench::MedianSeconds([&] {
            QPainter painter(&target);
            painter.fillRect(QRect(QPoint(0, 0), kView), QColor(73, 73, 73));
        });
    }
    return seconds[ratio];
}

// Argument 0: 0 for repeated repaints of an unchanged view (exposes), 1 for
// every repaint at a new size, so the view is sampled afresh each time (a
// resize, or the first paint after a command). Argument 1: the screen's
// device pixel ratio, 1 or 2 (HiDPI: four samples per logical pixel).
void Repaint(benchmark::State& state, pixels::BitmapPtr dib)
{
    TFreeWinBitmap bitmap;
    bitmap.Replace(std::move(dib));
    const int ratio = int(state.range(1));
    QImage target(kView * ratio, QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    const bool resample = state.range(0) == 1;
    int flip = 0;
    bench::RunAgainst(state, FillBaseline(ratio), [&] {
        QPainter painter(&target);
        const QSize client = resample ? QSize(kView.width(), kView.height() - (flip ^= 1)) : kView;
        FormPaint(painter, bitmap, client);
    });
}

void BM_Repaint24Bit(benchmark::State& state)
{
    Repaint(state, test_support::MakeColour(6000, 4000, 24, [](unsigned x, unsigned y) {
                return test_support::Rgb(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y));
            }));
}

void BM_Repaint8BitPalette(benchmark::State& state)
{
    Repaint(state,
            test_support::MakePalette(6000, 4000, 8, [](unsigned x, unsigned y) { return x + y; }));
}

void BM_Repaint32BitTransparent(benchmark::State& state)
{
    auto dib = test_support::MakeColour(6000, 4000, 32, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x), std::uint8_t(y), 90, std::uint8_t(x + y));
    });
    FreeImage_SetTransparent(dib.get(), TRUE);
    Repaint(state, std::move(dib));
}

BENCHMARK(BM_Repaint24Bit)->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Repaint8BitPalette)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_Repaint32BitTransparent)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);  // fonts and painting need a Gui application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
