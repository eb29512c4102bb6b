#include "fallback_fixtures.h"

#include "document/bitmap_ptr.h"

#include <cstdlib>
#include <cstdint>
#include <functional>

namespace isolationtest {
namespace {

// Calls `visit` with every pair of samples; false when shapes differ.
bool eachSample(FIBITMAP* expected, FIBITMAP* actual, const std::function<void(int, int)>& visit)
{
    if (!expected || !actual) return false;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(expected);
    if (type != FreeImage_GetImageType(actual) || FreeImage_GetWidth(expected) != FreeImage_GetWidth(actual) ||
        FreeImage_GetHeight(expected) != FreeImage_GetHeight(actual))
        return false;
    const unsigned width = FreeImage_GetWidth(expected), height = FreeImage_GetHeight(expected);
    if (type == FIT_BITMAP) {
        document::BitmapPtr a{FreeImage_ConvertTo32Bits(expected)}, b{FreeImage_ConvertTo32Bits(actual)};
        for (unsigned y = 0; y < height; ++y) {
            const BYTE* p = FreeImage_GetScanLine(a.get(), int(y));
            const BYTE* q = FreeImage_GetScanLine(b.get(), int(y));
            for (unsigned i = 0; i < width * 4; ++i) visit(p[i], q[i]);
        }
        return true;
    }
    const unsigned samples = width * (FreeImage_GetBPP(expected) / 16);
    for (unsigned y = 0; y < height; ++y) {
        const auto* p = reinterpret_cast<const std::uint16_t*>(FreeImage_GetScanLine(expected, int(y)));
        const auto* q = reinterpret_cast<const std::uint16_t*>(FreeImage_GetScanLine(actual, int(y)));
        for (unsigned i = 0; i < samples; ++i) visit(p[i], q[i]);
    }
    return true;
}

}  // namespace

bool RunIn(const std::string& folder, const std::string& command)
{
    return std::system(("cd '" + folder + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

void MakeSources(const std::string& folder)
{
    RunIn(folder, "convert -size 96x64 -seed 7 plasma:fractal -blur 0x3 -depth 8 rgb.png");
    RunIn(folder,
          "convert rgb.png \\( -size 96x64 gradient:white-'rgb(40,40,40)' -rotate 90 -resize 96x64! \\) "
          "-alpha off -compose copy_opacity -composite rgba.png");
    RunIn(folder, "convert -size 96x64 -seed 9 plasma:fractal -blur 0x3 -depth 16 rgb16.png");
}

double MeanAbsoluteDifference(FIBITMAP* expected, FIBITMAP* actual)
{
    double sum = 0;
    std::uint64_t count = 0;
    if (!eachSample(expected, actual, [&](int a, int b) { sum += std::abs(a - b), ++count; })) return -1;
    return count ? sum / double(count) : 0;
}

int MaxAbsoluteDifference(FIBITMAP* expected, FIBITMAP* actual)
{
    int largest = 0;
    if (!eachSample(expected, actual, [&](int a, int b) { largest = std::max(largest, std::abs(a - b)); })) return -1;
    return largest;
}

}  // namespace isolationtest
