/*
 * Builds small FreeImage bitmaps from per-pixel callbacks and reads pixels back for the tests.
 * Every maker and reader flips rows with height - 1 - y, so callers work top-down while the
 * library stores rows bottom-up. A pixel written at (x, y) by a maker is read at the same (x, y)
 * by PixelAt or IndexAt. SaveAs and SamePixels work on any bitmap, whatever made it.
 */
#include "support/test_images.h"

#include <cstring>

namespace test_support {

using pixels::BitmapPtr;

RGBQUAD Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    RGBQUAD q;
    q.rgbRed = r;
    q.rgbGreen = g;
    q.rgbBlue = b;
    q.rgbReserved = a;
    return q;
}

BitmapPtr MakeGrey8(unsigned width, unsigned height, const GreyFn& level)
{
    BitmapPtr dib(FreeImage_Allocate(int(width), int(height), 8));
    RGBQUAD* pal = FreeImage_GetPalette(dib.get());
    // The grey ramp maps index i to (i, i, i), so each stored byte is both index and grey level.
    for (unsigned i = 0; i < 256; ++i) pal[i] = Rgb(i, i, i, 0);
    for (unsigned y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib.get(), int(height - 1 - y));
        for (unsigned x = 0; x < width; ++x) line[x] = level(x, y);
    }
    return dib;
}

BitmapPtr MakeColour(unsigned width, unsigned height, unsigned bpp, const ColourFn& colour)
{
    BitmapPtr dib(FreeImage_Allocate(int(width), int(height), int(bpp), FI_RGBA_RED_MASK,
                                     FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    // Bytes per pixel: 3 for 24 bits, 4 for 32. The FI_RGBA_* offsets place each channel where
    // this library build keeps it.
    const unsigned step = bpp / 8;
    for (unsigned y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib.get(), int(height - 1 - y));
        for (unsigned x = 0; x < width; ++x) {
            const RGBQUAD c = colour(x, y);
            BYTE* p = line + x * step;
            p[FI_RGBA_RED] = c.rgbRed;
            p[FI_RGBA_GREEN] = c.rgbGreen;
            p[FI_RGBA_BLUE] = c.rgbBlue;
            if (step == 4) p[FI_RGBA_ALPHA] = c.rgbReserved;
        }
    }
    return dib;
}

BitmapPtr MakePalette(unsigned width, unsigned height, unsigned bpp, const GreyFn& index)
{
    BitmapPtr dib(FreeImage_Allocate(int(width), int(height), int(bpp)));
    RGBQUAD* pal = FreeImage_GetPalette(dib.get());
    // 2, 16 or 256 entries. Values wrap to a byte, so entry 2 is (85, 229, 187).
    const unsigned entries = 1u << bpp;
    for (unsigned i = 0; i < entries; ++i)
        pal[i] = Rgb(std::uint8_t(i * 37 + 11), std::uint8_t(255 - i * 13), std::uint8_t(i * 91 + 5), 0);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // The modulo keeps the callback inside the palette: 17 on a 4-bit image picks entry 1.
            BYTE value = BYTE(index(x, y) % entries);
            // The library packs 1- and 4-bit indices into their bytes, so no bit arithmetic is
            // needed here.
            FreeImage_SetPixelIndex(dib.get(), x, height - 1 - y, &value);
        }
    }
    return dib;
}

BitmapPtr MakeTyped(FREE_IMAGE_TYPE type, unsigned width, unsigned height)
{
    BitmapPtr dib(FreeImage_AllocateT(type, int(width), int(height)));
    // A null bitmap is handed back unfilled.
    if (!dib) return dib;
    const unsigned pitch = FreeImage_GetPitch(dib.get());
    const unsigned rowBytes = FreeImage_GetLine(dib.get());
    BYTE* bits = FreeImage_GetBits(dib.get());
    for (unsigned y = 0; y < height; ++y)
        for (unsigned i = 0; i < rowBytes; ++i) bits[y * pitch + i] = BYTE((i * 7 + y * 13) & 0xFF);
    return dib;
}

RGBQUAD PixelAt(FIBITMAP* dib, unsigned x, unsigned y)
{
    RGBQUAD q{};
    const unsigned height = FreeImage_GetHeight(dib);
    // Images of 8 bits or fewer are read through their palette; deeper ones through the colour
    // call.
    if (FreeImage_GetBPP(dib) <= 8) {
        BYTE index = 0;
        FreeImage_GetPixelIndex(dib, x, height - 1 - y, &index);
        q = FreeImage_GetPalette(dib)[index];
    } else {
        FreeImage_GetPixelColor(dib, x, height - 1 - y, &q);
    }
    return q;
}

std::uint8_t IndexAt(FIBITMAP* dib, unsigned x, unsigned y)
{
    BYTE index = 0;
    FreeImage_GetPixelIndex(dib, x, FreeImage_GetHeight(dib) - 1 - y, &index);
    return index;
}

bool SaveAs(FIBITMAP* dib, const std::string& path, int flags)
{
    // The format comes only from the extension, and an unknown one fails before anything is
    // written.
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(path.c_str());
    return fif != FIF_UNKNOWN && FreeImage_Save(fif, dib, path.c_str(), flags);
}

bool SamePixels(FIBITMAP* a, FIBITMAP* b)
{
    // Rows are compared over their used bytes only, so differences in pitch padding are ignored.
    if (FreeImage_GetHeight(a) != FreeImage_GetHeight(b) || FreeImage_GetLine(a) != FreeImage_GetLine(b))
        return false;
    const unsigned rowBytes = FreeImage_GetLine(a);
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), rowBytes) !=
            0)
            return false;
    return true;
}

}  // namespace test_support
