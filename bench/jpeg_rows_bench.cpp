// Decoding a 6000 × 4000 JPEG with the row decoder, as a ratio to the
// library's FreeImage_Load of the same file in the same run, both with
// malloc's huge pages as the program and its helper have them. "rows" only
// looks at each piece (the helper's decode before it sends the rows);
// "rows_into_bitmap" also places the rows in a bitmap allocated for the
// decode, as a receiver that builds the library's bitmap would.
#include "bench/ratio.h"

#include "isolation/helper/jpeg_rows.h"
#include "platform/huge_pages.h"
#include "support/test_images.h"

#include <FreeImage.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_path;

// Smooth gradients with fine noise, so that the codec gets no unusually easy
// picture.
void WritePhoto()
{
    const pixels::BitmapPtr dib = test_support::MakeColour(6000, 4000, 24, [](unsigned x, unsigned y) {
        const unsigned noise = ((x * 2654435761u) ^ (y * 40503u)) >> 28;
        return test_support::Rgb(std::uint8_t(x * 255 / 6000 + noise),
                                 std::uint8_t(y * 255 / 4000 + noise),
                                 std::uint8_t((x + y) / 23 + noise));
    });
    FreeImage_Save(FIF_JPEG, dib.get(), g_path.c_str(), JPEG_QUALITYGOOD);
}

void LibraryLoad()
{
    FIBITMAP* dib = FreeImage_Load(FIF_JPEG, g_path.c_str(), JPEG_DEFAULT);
    benchmark::DoNotOptimize(dib);
    FreeImage_Unload(dib);
}

double LibraryBaseline()
{
    static const double seconds = bench::MedianSeconds(LibraryLoad, 9);
    return seconds;
}

void DecodeRows(benchmark::State& state, bool intoBitmap)
{
    bench::RunAgainst(state, LibraryBaseline(), [&] {
        std::FILE* file = std::fopen(g_path.c_str(), "rb");
        FIBITMAP* dib = nullptr;
        unsigned next = 0;
        const auto result = isolation::DecodeJpegRows(
            file, 0,
            [&](const isolation::JpegRowsLayout& layout) {
                if (intoBitmap)
                    dib = FreeImage_Allocate(int(layout.width), int(layout.height), int(layout.bpp));
                next = layout.height;
                return true;
            },
            [&](const unsigned char* rows, unsigned count, std::size_t lineBytes) {
                for (unsigned i = 0; i < count; ++i, rows += lineBytes) {
                    --next;
                    if (dib) std::memcpy(FreeImage_GetScanLine(dib, int(next)), rows, lineBytes);
                }
                benchmark::DoNotOptimize(rows);
                return true;
            });
        std::fclose(file);
        if (result != isolation::JpegRowsResult::kDone) state.SkipWithError("the row decoder failed");
        FreeImage_Unload(dib);
    });
}

void BM_JpegRows(benchmark::State& state)
{
    DecodeRows(state, false);
}

void BM_JpegRowsIntoBitmap(benchmark::State& state)
{
    DecodeRows(state, true);
}

BENCHMARK(BM_JpegRows)->Name("rows/jpeg_6000x4000")->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_JpegRowsIntoBitmap)
    ->Name("rows_into_bitmap/jpeg_6000x4000")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
    platform::RestartWithHugePages(argv);
    char pattern[] = "/tmp/dipbench-jpeg-rows-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    g_path = std::string(pattern) + "/photo.jpg";
    WritePhoto();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_path.c_str());
    rmdir(pattern);
    return 0;
}
