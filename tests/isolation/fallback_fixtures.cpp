/*
 * Builds the fixture images for the isolation tests by running command-line encoders in a folder,
 * derives byte-level mutations of those files, and compares two decoded bitmaps sample by sample.
 * MakeFallbackFiles calls MakeSources first, because every encoder command reads the PNG sources
 * it writes. Mutate draws every choice from the caller's generator, so the same generator state
 * yields the same mutation. Both difference measures walk the samples through EachSample, and its
 * false result on a null bitmap or a shape mismatch becomes -1.
 */
#include "fallback_fixtures.h"

#include "pixels/bitmap_ptr.h"

#include <cstdlib>
#include <cstdint>
#include <functional>

namespace isolation_test {
namespace {

// Calls `visit` with every pair of samples; false when shapes differ.
bool EachSample(FIBITMAP* expected, FIBITMAP* actual, const std::function<void(int, int)>& visit)
{
    // A null bitmap on either side counts as a mismatch, so both difference measures report -1 for
    // it.
    if (!expected || !actual) return false;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(expected);
    if (type != FreeImage_GetImageType(actual) ||
        FreeImage_GetWidth(expected) != FreeImage_GetWidth(actual) ||
        FreeImage_GetHeight(expected) != FreeImage_GetHeight(actual))
        return false;
    const unsigned width = FreeImage_GetWidth(expected), height = FreeImage_GetHeight(expected);
    // Standard bitmaps of any depth are converted to 32 bits, so palette and packed layouts
    // compare as four bytes per pixel; a 96-pixel row gives 384 visits.
    if (type == FIT_BITMAP) {
        pixels::BitmapPtr a{FreeImage_ConvertTo32Bits(expected)}, b{FreeImage_ConvertTo32Bits(actual)};
        for (unsigned y = 0; y < height; ++y) {
            const BYTE* p = FreeImage_GetScanLine(a.get(), int(y));
            const BYTE* q = FreeImage_GetScanLine(b.get(), int(y));
            for (unsigned i = 0; i < width * 4; ++i) visit(p[i], q[i]);
        }
        return true;
    }
    // Other types are read directly as 16-bit words, BPP/16 of them per pixel; a 48-bit, 96-pixel
    // row gives 288 visits.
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
    // std::system reports 0 only when the shell and the command both exit successfully; the
    // command's output is discarded.
    return std::system(("cd '" + folder + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

void MakeSources(const std::string& folder)
{
    // The results are ignored here, so a missing source only shows up later as failed encoder
    // commands.
    RunIn(folder, "convert -size 96x64 -seed 7 plasma:fractal -blur 0x3 -depth 8 rgb.png");
    // Alpha comes from a rotated gradient copied into the opacity channel, so it varies across the
    // picture.
    RunIn(folder,
          "convert rgb.png \\( -size 96x64 gradient:white-'rgb(40,40,40)' -rotate 90 -resize 96x64! \\) "
          "-alpha off -compose copy_opacity -composite rgba.png");
    RunIn(folder, "convert -size 96x64 -seed 9 plasma:fractal -blur 0x3 -depth 16 rgb16.png");
}

std::vector<std::string> MakeFallbackFiles(const std::string& folder)
{
    MakeSources(folder);
    const std::pair<const char*, const char*> made[] = {
        {"v5.bmp", "convert rgb.png v5.bmp"},
        {"v5_alpha.bmp", "convert rgba.png v5_alpha.bmp"},
        {"rle8.bmp", "convert rgb.png -colors 64 -compress RLE rle8.bmp"},
        {"rgb565.bmp", "convert rgb.png -define bmp:subtype=RGB565 rgb565.bmp"},
        {"argb4444.bmp", "convert rgba.png -define bmp:subtype=ARGB4444 argb4444.bmp"},
        {"alpha.heic", "heif-enc -q 60 rgba.png -o alpha.heic"},
        {"lossy.avif", "avifenc --min 20 --max 30 rgb.png lossy.avif"},
        {"deep.avif", "avifenc -d 10 rgb16.png deep.avif"},
        {"lossless.jxl", "cjxl -d 0 rgb.png lossless.jxl"},
        {"alpha.jxl", "cjxl -d 2 rgba.png alpha.jxl"},
    };
    std::vector<std::string> files;
    // Only files whose command succeeded are listed, so a missing encoder shrinks the list instead
    // of failing.
    for (const auto& [name, command] : made)
        if (RunIn(folder, command)) files.push_back(folder + "/" + name);
    return files;
}

std::vector<char> Mutate(const std::vector<char>& input, std::mt19937_64& random)
{
    std::vector<char> out = input;
    // An empty range yields 0 instead of a modulo by zero.
    const auto pick = [&](std::size_t n) { return n ? std::size_t(random() % n) : 0; };
    const int rounds = 1 + int(random() % 4);
    constexpr unsigned char boundaries[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    // An erase can empty the buffer, for example at 0 with a length equal to a size of 64 or less,
    // and the loop then stops; an empty input comes back unchanged.
    for (int i = 0; i < rounds && !out.empty(); ++i) {
        switch (random() % 5) {
        case 0:
            for (int k = 0, n = 1 + int(random() % 8); k < n; ++k)
                out[pick(out.size())] ^= char(1u << (random() % 8));
            break;
        case 1: out[pick(out.size())] = char(boundaries[random() % sizeof boundaries]); break;
        case 2: {
            const std::size_t at = pick(out.size()),
                              length = std::min<std::size_t>(1 + pick(64), out.size() - at);
            // The block is copied first because inserting into `out` may reallocate it and
            // invalidate iterators into it.
            const std::vector<char> block(out.begin() + std::ptrdiff_t(at),
                                          out.begin() + std::ptrdiff_t(at + length));
            // The insertion point is drawn below the size, so a block never lands after the last
            // byte.
            out.insert(out.begin() + std::ptrdiff_t(pick(out.size())), block.begin(), block.end());
            break;
        }
        case 3: {
            const std::size_t at = pick(out.size()),
                              length = std::min<std::size_t>(1 + pick(64), out.size() - at);
            out.erase(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + length));
            break;
        }
        // Cuts to between 1 and size-1 bytes; a one-byte buffer stays one byte.
        default: out.resize(std::max<std::size_t>(1, pick(out.size()))); break;
        }
    }
    return out;
}

double MeanAbsoluteDifference(FIBITMAP* expected, FIBITMAP* actual)
{
    double sum = 0;
    std::uint64_t count = 0;
    if (!EachSample(expected, actual, [&](int a, int b) { sum += std::abs(a - b), ++count; })) return -1;
    // No samples, when width or height is zero, gives 0 and not a division by zero.
    return count ? sum / double(count) : 0;
}

int MaxAbsoluteDifference(FIBITMAP* expected, FIBITMAP* actual)
{
    int largest = 0;
    // A shape mismatch returns -1, which no real difference can be.
    if (!EachSample(expected, actual,
                    [&](int a, int b) { largest = std::max(largest, std::abs(a - b)); }))
        return -1;
    return largest;
}

}  // namespace isolation_test
