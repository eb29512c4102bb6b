// Saving a 6000 x 4000 (24-megapixel) photograph as JPEG and as PNG the
// program's way (the library's writer in the sandboxed helper, the file then
// replaced), as a ratio to the library's in-process FreeImage_SaveToMemory
// and the same replacement of the file, measured in the same run. The two
// ways take turns, so that drift of a shared machine favours neither; the
// figures are medians.
#include "document/free_bitmap.h"
#include "document/image_encoder.h"
#include "isolation/isolated_decoder.h"
#include "isolation/isolated_encoder.h"
#include "platform/atomic_file.h"
#include "platform/huge_pages.h"

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 7;

// Smooth gradients plus fine noise, so that neither codec gets an
// unrealistically easy image.
FIBITMAP* Photo(int width, int height)
{
    FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
    std::mt19937 noise(7);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            const unsigned n = noise() & 15;
            line[3 * x + FI_RGBA_RED] = BYTE((x * 255 / width + n) & 0xFF);
            line[3 * x + FI_RGBA_GREEN] = BYTE((y * 255 / height + n) & 0xFF);
            line[3 * x + FI_RGBA_BLUE] = BYTE(((x + y) / 23 + n) & 0xFF);
        }
    }
    return dib;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

bool InProcess(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, const std::string& path)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    BYTE* data = nullptr;
    DWORD size = 0;
    bool ok =
        FreeImage_SaveToMemory(fif, dib, memory, 0) && FreeImage_AcquireMemory(memory, &data, &size);
    if (ok) {
        platform::AtomicFile file(path);
        ok = file.Ready() && file.Commit({reinterpret_cast<const std::byte*>(data), size});
    }
    FreeImage_CloseMemory(memory);
    return ok;
}

}  // namespace

// With an argument, only the figure of that name (save_jpeg_24mp, say).
int main(int argc, char** argv)
{
    // Both sides with huge pages, as the program and its helper have them.
    platform::RestartWithHugePages(argv);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dipbench-save-bench";
    std::filesystem::create_directories(folder);
    isolation::IsolatedEncoder encoder(isolation::FindDecodeHelper(""));
    document::SetActiveEncoder(&encoder);
    TFreeBitmap bitmap;
    bitmap.Replace(pixels::BitmapPtr(Photo(6000, 4000)));

    const struct {
        const char* name;
        FREE_IMAGE_FORMAT fif;
        const char* extension;
    } formats[] = {{"save_jpeg_24mp", FIF_JPEG, ".jpg"}, {"save_png_24mp", FIF_PNG, ".png"}};
    for (const auto& format : formats) {
        if (argc > 1 && std::string(argv[1]) != format.name) continue;
        const std::string ours = (folder / (std::string("ours") + format.extension)).string();
        const std::string library = (folder / (std::string("library") + format.extension)).string();
        std::vector<double> oursTimes, libraryTimes;
        for (int run = 0; run < kRuns; ++run) {
            auto start = std::chrono::steady_clock::now();
            if (!InProcess(format.fif, bitmap.Dib(), library)) return 1;
            libraryTimes.push_back(Seconds(start));
            start = std::chrono::steady_clock::now();
            if (bitmap.SaveU(ours, 0) != document::SaveStatus::kSaved) return 1;
            oursTimes.push_back(Seconds(start));
        }
        const double base = Median(libraryTimes), helper = Median(oursTimes);
        std::printf("%s: in-process %.3f s, helper %.3f s (medians of %d)\n", format.name, base, helper,
                    kRuns);
        std::printf("RATIO %s %.3f\n", format.name, helper / base);
    }
    document::SetActiveEncoder(nullptr);
    std::filesystem::remove_all(folder);
    return 0;
}
