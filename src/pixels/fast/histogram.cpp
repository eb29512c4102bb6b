#include "pixels/fast/histogram.h"

#include "pixels/fast/grey_line.h"
#include "pixels/fast/scan_lines.h"
#include "pixels/row_bands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

namespace pixels::fast {

namespace {

// Counts levels into four tables in turn, summed at the end. With a single
// table a run of equal levels (a clear sky, a dark background) makes every
// increment wait for the one before it to the same counter to be stored and
// loaded back; with four, four such chains run side by side.
class SpreadCounts {
public:
    // Every `Step`th byte of `count` pixels from `bytes`.
    template <unsigned Step>
    void Add(const BYTE* bytes, unsigned count)
    {
        unsigned x = 0;
        for (; x + 4 <= count; x += 4) {
            const BYTE* pixels = bytes + std::size_t(x) * Step;
            ++tables_[0][pixels[0]];
            ++tables_[1][pixels[Step]];
            ++tables_[2][pixels[2 * Step]];
            ++tables_[3][pixels[3 * Step]];
        }
        for (; x < count; ++x) ++tables_[0][bytes[std::size_t(x) * Step]];
    }

    // Unsigned 32-bit sums wrap as the library's DWORD counters would.
    void AddTo(DWORD* histo) const
    {
        for (unsigned level = 0; level < 256; ++level)
            histo[level] +=
                tables_[0][level] + tables_[1][level] + tables_[2][level] + tables_[3][level];
    }

private:
    std::array<std::array<std::uint32_t, 256>, 4> tables_{};
};

// The grey levels of a line, a chunk at a time through a buffer on the
// stack, counted.
template <unsigned Step>
void CountGreyLine(const BYTE* line, unsigned width, SpreadCounts& counts)
{
    constexpr unsigned kChunk = 1024;
    BYTE levels[kChunk];
    for (unsigned x = 0; x < width; x += kChunk) {
        const unsigned count = std::min(kChunk, width - x);
        GreyLine(line + std::size_t(x) * Step, levels, count, Step);
        counts.Add<1>(levels, count);
    }
}

// Clears `histo` and adds up what `countLine(line, counts)` counts in every
// scan line, in row bands with counts of their own, summed as each ends.
template <typename CountLine>
void CountRows(FIBITMAP* dib, DWORD* histo, CountLine countLine)
{
    const unsigned height = FreeImage_GetHeight(dib);
    const std::size_t pitch = FreeImage_GetPitch(dib);
    const BYTE* const bits = FreeImage_GetBits(dib);
    std::fill_n(histo, 256, DWORD(0));
    std::mutex summing;
    ForEachRowBand(height, std::uint64_t(pitch) * height, [&](unsigned first, unsigned last) {
        SpreadCounts counts;
        const CountLine count = countLine;  // see ForEachScanLine
        for (unsigned y = first; y < last; ++y) count(bits + y * pitch, counts);
        const std::lock_guard<std::mutex> lock(summing);
        counts.AddTo(histo);
    });
}

// The byte of a 24- or 32-bit pixel the library counts for `channel`, or -1
// for the channels it does not count from single bytes.
int ChannelByte(FREE_IMAGE_COLOR_CHANNEL channel)
{
    switch (channel) {
    case FICC_RED: return FI_RGBA_RED;
    case FICC_GREEN: return FI_RGBA_GREEN;
    case FICC_BLUE: return FI_RGBA_BLUE;
    default: return -1;
    }
}

template <unsigned Step>
bool CountColourRows(FIBITMAP* dib, DWORD* histo, FREE_IMAGE_COLOR_CHANNEL channel)
{
    const unsigned width = FreeImage_GetWidth(dib);
    if (channel == FICC_BLACK || channel == FICC_RGB) {
        CountRows(dib, histo, [width](const BYTE* line, SpreadCounts& counts) {
            CountGreyLine<Step>(line, width, counts);
        });
        return true;
    }
    const int offset = ChannelByte(channel);
    // The library refuses the alpha channel and the complex ones here.
    if (offset < 0) return false;
    CountRows(dib, histo, [width, offset](const BYTE* line, SpreadCounts& counts) {
        counts.Add<Step>(line + offset, width);
    });
    return true;
}

}  // namespace

bool TryGetHistogram(FIBITMAP* dib, DWORD* histo, FREE_IMAGE_COLOR_CHANNEL channel)
{
    if (!histo) return false;
    if (IsStandard(dib, 8)) {
        const unsigned width = FreeImage_GetWidth(dib);
        CountRows(dib, histo,
                  [width](const BYTE* line, SpreadCounts& counts) { counts.Add<1>(line, width); });
        return true;
    }
    if (IsStandard(dib, 24)) return CountColourRows<3>(dib, histo, channel);
    if (IsStandard(dib, 32)) return CountColourRows<4>(dib, histo, channel);
    return false;
}

}  // namespace pixels::fast
