// Salt-and-pepper noise and Otsu binarization of a 6000 × 4000 24-bit image,
// each against the least a hand-written program would do for the same
// result: compare BM_NoiseCommand with BM_NoiseBaseline and
// BM_OtsuCommand with BM_OtsuBaseline.
#include "document/common.h"
#include "operations/noise_command.h"
#include "operations/otsu_command.h"
#include "operations/otsu_threshold.h"
#include "operations/salt_pepper_noise.h"
#include "support/fake_window.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

namespace {

using pixels::BitmapPtr;

constexpr unsigned kWidth = 6000;
constexpr unsigned kHeight = 4000;
constexpr std::uint64_t kSeed = 12345;

// A photograph-like spread of levels, made once and copied per iteration.
FIBITMAP* Source()
{
    static const BitmapPtr kSource = [] {
        BitmapPtr dib(FreeImage_Allocate(int(kWidth), int(kHeight), 24));
        for (unsigned y = 0; y < kHeight; ++y) {
            BYTE* line = FreeImage_GetScanLine(dib.get(), int(y));
            for (unsigned x = 0; x < kWidth; ++x) {
                line[3 * x + FI_RGBA_RED] = BYTE((x / 24 + y / 40) & 0xFF);
                line[3 * x + FI_RGBA_GREEN] = BYTE((x * y / 5000) & 0xFF);
                line[3 * x + FI_RGBA_BLUE] = BYTE((y / 16) & 0xFF);
            }
        }
        return dib;
    }();
    return kSource.get();
}

void BM_NoiseCommand(benchmark::State& state)
{
    test_support::FakeWindow window;
    platform::RandomSource random(kSeed);
    for (auto _ : state) {
        state.PauseTiming();
        window.bitmap.Replace(BitmapPtr(FreeImage_Clone(Source())));
        window.dialogs.AnswerPrompt("1");
        state.ResumeTiming();
        operations::mniSaltPepperClick(window, random);
    }
}

// The same number of black or white writes with the same generator, straight
// into the scan lines of a 24-bit bitmap.
void BM_NoiseBaseline(benchmark::State& state)
{
    platform::RandomSource random(kSeed);
    BitmapPtr dib;
    for (auto _ : state) {
        state.PauseTiming();
        dib.reset(FreeImage_Clone(Source()));
        state.ResumeTiming();
        BYTE* bits = FreeImage_GetBits(dib.get());
        const unsigned pitch = FreeImage_GetPitch(dib.get());
        const std::int64_t count = std::int64_t(kWidth) * kHeight;
        for (std::int64_t i = 0; i < count; ++i) {
            const int x = random.Range(0, int(kWidth));
            const int y = random.Range(0, int(kHeight));
            const BYTE level = random.Range(0, 2) == 1 ? 255 : 0;
            BYTE* pixel = bits + std::size_t(y) * pitch + std::size_t(x) * 3;
            pixel[0] = pixel[1] = pixel[2] = level;
        }
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
    }
}

// The histogram the open command would have captured for the source.
void CaptureHistogram()
{
    DWORD histogram[256];
    FreeImage_GetHistogram(Source(), histogram, FICC_BLACK);
    for (int i = 0; i < 256; ++i) ImgHist[i] = histogram[i];
    ImgHistValid = true;
}

void BM_OtsuCommand(benchmark::State& state)
{
    CaptureHistogram();
    test_support::FakeWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        window.bitmap.Replace(BitmapPtr(FreeImage_Clone(Source())));
        state.ResumeTiming();
        operations::mniOtsuBinarizeClick(window);
    }
}

// FreeImage_Threshold, plus the release of the 24-bit original: the command
// replaces the image, so it frees the original too, and a bare call that
// kept it would not have done the same work.
void BM_OtsuBaseline(benchmark::State& state)
{
    CaptureHistogram();
    const BYTE threshold = BYTE(operations::OtsuThreshold(ImgHist));
    BitmapPtr binary;
    for (auto _ : state) {
        state.PauseTiming();
        BitmapPtr dib(FreeImage_Clone(Source()));
        binary.reset();
        state.ResumeTiming();
        binary.reset(FreeImage_Threshold(dib.get(), threshold));
        dib.reset();
        benchmark::DoNotOptimize(binary.get());
    }
}

BENCHMARK(BM_NoiseCommand)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NoiseBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OtsuCommand)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OtsuBaseline)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
