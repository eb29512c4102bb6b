/*
 * Lists the image kinds and odd shapes that the rotate and rescale tests run through, and builds
 * one random bitmap for a given kind and shape. Each variant row fills ImageVariant in field
 * order: name, type, depth, palette, transparency-table length, background flag and ownPath, with
 * any fields left off taking their defaults. MakeVariant draws pixels, colour palettes and
 * transparency tables from the caller's generator, so one seeded generator walking the lists in
 * the same order gives the same images.
 */
#include "geometry_variants.h"

#include <cstring>

namespace test_support {

using Palette = ImageVariant::Palette;

// Variants with ownPath set are the ones the tests expect our code to rotate itself at any
// non-zero angle, giving a non-null result at every vector level.
std::vector<ImageVariant> RotateVariants()
{
    return {
        {"1-bit", FIT_BITMAP, 1},
        {"4-bit colour palette", FIT_BITMAP, 4, Palette::kColour},
        {"8-bit grey", FIT_BITMAP, 8, Palette::kDefault, 0, false, true},
        {"8-bit colour palette, transparency, background", FIT_BITMAP, 8, Palette::kColour, 200, true,
         true},
        {"8-bit reversed grey", FIT_BITMAP, 8, Palette::kReversedGrey, 0, false, true},
        {"16-bit 565", FIT_BITMAP, 16},
        {"24-bit", FIT_BITMAP, 24, Palette::kDefault, 0, false, true},
        {"24-bit with background", FIT_BITMAP, 24, Palette::kDefault, 0, true, true},
        {"32-bit", FIT_BITMAP, 32, Palette::kDefault, 0, false, true},
        {"uint16", FIT_UINT16, 16},
        {"int32", FIT_INT32, 32},
        {"float", FIT_FLOAT, 32},
        {"rgb16", FIT_RGB16, 48},
        {"rgba16", FIT_RGBA16, 64},
        {"rgbf", FIT_RGBF, 96},
        {"rgbaf", FIT_RGBAF, 128},
    };
}

// Unlike the rotation list, ownPath stays false for the transparent, background 8-bit colour
// palette, and int32 is left out.
std::vector<ImageVariant> RescaleVariants()
{
    return {
        {"1-bit", FIT_BITMAP, 1},
        {"4-bit colour palette", FIT_BITMAP, 4, Palette::kColour},
        {"8-bit grey", FIT_BITMAP, 8, Palette::kDefault, 0, false, true},
        {"8-bit reversed grey", FIT_BITMAP, 8, Palette::kReversedGrey, 0, false, true},
        {"8-bit grey, transparency", FIT_BITMAP, 8, Palette::kDefault, 16},
        {"8-bit colour palette", FIT_BITMAP, 8, Palette::kColour},
        {"8-bit colour palette, transparency, background", FIT_BITMAP, 8, Palette::kColour, 200, true},
        {"16-bit 565", FIT_BITMAP, 16},
        {"24-bit", FIT_BITMAP, 24, Palette::kDefault, 0, false, true},
        {"24-bit with background", FIT_BITMAP, 24, Palette::kDefault, 0, true, true},
        {"32-bit", FIT_BITMAP, 32, Palette::kDefault, 0, false, true},
        {"uint16", FIT_UINT16, 16},
        {"float", FIT_FLOAT, 32},
        {"rgb16", FIT_RGB16, 48},
        {"rgba16", FIT_RGBA16, 64},
        {"rgbf", FIT_RGBF, 96},
        {"rgbaf", FIT_RGBAF, 128},
    };
}

std::vector<ImageSize> OddSizes()
{
    return {{1, 1}, {7, 5}, {3, 1000}, {1000, 3}, {61, 47}};
}

FIBITMAP* MakeVariant(const ImageVariant& variant, ImageSize size, std::mt19937& random)
{
    FIBITMAP* dib = nullptr;
    // A 16-bit standard bitmap is rebuilt with 565 masks by copying its random rows into a bitmap
    // allocated with those masks.
    if (variant.type == FIT_BITMAP && variant.bpp == 16) {
        dib = RandomBitmap(FIT_BITMAP, 16, size.width, size.height, random);
        FIBITMAP* masked =
            FreeImage_AllocateT(FIT_BITMAP, int(size.width), int(size.height), 16, FI16_565_RED_MASK,
                                FI16_565_GREEN_MASK, FI16_565_BLUE_MASK);
        // FreeImage_GetLine counts only a row's pixel bytes, not the padding up to the pitch, so
        // padding is not copied.
        for (unsigned y = 0; y < size.height; ++y)
            std::memcpy(FreeImage_GetScanLine(masked, int(y)), FreeImage_GetScanLine(dib, int(y)),
                        FreeImage_GetLine(dib));
        FreeImage_CloneMetadata(masked, dib);
        FreeImage_Unload(dib);
        dib = masked;
    } else {
        dib = RandomBitmap(variant.type, variant.bpp, size.width, size.height, random);
    }
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    const unsigned colours = FreeImage_GetColorsUsed(dib);
    std::uniform_int_distribution<int> byte(0, 255);
    for (unsigned i = 0; palette && i < colours; ++i) {
        if (variant.palette == Palette::kReversedGrey) {
            // Reversed grey runs down from white: entry 0 gets 255, and with 256 colours entry 255
            // gets 0.
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(255 - i);
        } else if (variant.palette == Palette::kColour) {
            palette[i].rgbRed = BYTE(byte(random));
            palette[i].rgbGreen = BYTE(byte(random));
            palette[i].rgbBlue = BYTE(byte(random));
        }
    }
    // The table holds `transparent` random alpha bytes, for example 200 for the 8-bit colour
    // variant; zero skips the call.
    if (variant.transparent) {
        std::vector<BYTE> table(variant.transparent);
        for (BYTE& entry : table) entry = BYTE(byte(random));
        FreeImage_SetTransparencyTable(dib, table.data(), int(table.size()));
    }
    if (variant.background) {
        // The background is fixed, so it takes no draws from the generator.
        RGBQUAD background{12, 34, 56, 7};
        FreeImage_SetBackgroundColor(dib, &background);
    }
    return dib;
}

}  // namespace test_support
