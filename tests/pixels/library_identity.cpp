/*
 * Supplies the images and checks behind the identity tests: a fixed table of kinds and sizes,
 * bitmaps filled and dressed from one seed, a bitmap holding every 24-bit colour, a header without
 * pixels, and a comparison that names the first way two bitmaps differ. MakeDressed fills every
 * pitch byte and then hands the same generator to Dress, so one seed always yields the same
 * pixels, palette, transparency, background, resolution, metadata and profile. Difference checks
 * header fields first, then raw bytes, then the extras, turning metadata into text through
 * MetadataText and TagText so that tags compare as strings.
 */
#include "library_identity.h"

#include <cstring>
#include <random>
#include <sstream>

namespace identity {

using pixels::BitmapPtr;

const std::vector<Kind>& AllKinds()
{
    // Built once on first call and returned by reference; only the 16-bit 565 row sets mask565.
    static const std::vector<Kind> kinds = {
        {"1-bit grey", FIT_BITMAP, 1, "grey"},
        {"1-bit white-first", FIT_BITMAP, 1, "white"},
        {"1-bit colour", FIT_BITMAP, 1, "colour"},
        {"4-bit grey", FIT_BITMAP, 4, "grey"},
        {"4-bit colour", FIT_BITMAP, 4, "colour"},
        {"8-bit grey", FIT_BITMAP, 8, "grey"},
        {"8-bit white-first", FIT_BITMAP, 8, "white"},
        {"8-bit colour", FIT_BITMAP, 8, "colour"},
        {"16-bit 555", FIT_BITMAP, 16, ""},
        {"16-bit 565", FIT_BITMAP, 16, "", true},
        {"24-bit", FIT_BITMAP, 24, ""},
        {"32-bit", FIT_BITMAP, 32, ""},
        {"uint16", FIT_UINT16, 16, ""},
        {"int16", FIT_INT16, 16, ""},
        {"uint32", FIT_UINT32, 32, ""},
        {"int32", FIT_INT32, 32, ""},
        {"float", FIT_FLOAT, 32, ""},
        {"double", FIT_DOUBLE, 64, ""},
        {"complex", FIT_COMPLEX, 128, ""},
        {"rgb16", FIT_RGB16, 48, ""},
        {"rgba16", FIT_RGBA16, 64, ""},
        {"rgbf", FIT_RGBF, 96, ""},
        {"rgbaf", FIT_RGBAF, 128, ""},
    };
    return kinds;
}

const std::vector<Size>& AllSizes()
{
    static const std::vector<Size> sizes = {{1, 1}, {7, 5}, {3, 1000}, {1501, 701}};
    return sizes;
}

namespace {

void FillRandom(BYTE* bytes, std::size_t count, std::mt19937& random)
{
    for (std::size_t i = 0; i < count; ++i) bytes[i] = BYTE(random());
}

void Dress(FIBITMAP* dib, const Kind& kind, std::mt19937& random)
{
    // The branch runs only where the library gives a palette, so only those bitmaps get palette
    // entries and a transparency table.
    if (RGBQUAD* palette = FreeImage_GetPalette(dib)) {
        const unsigned colours = FreeImage_GetColorsUsed(dib);
        for (unsigned i = 0; i < colours; ++i) {
            // For "white" the ramp runs backwards: in an 8-bit bitmap entry 0 gets level 255 and
            // entry 255 gets level 0.
            const unsigned level = kind.palette == "white" ? colours - 1 - i : i;
            // The library calls a palette grey only when it is the ramp
            // 0, 1, 2 … (or 0, 255 for 1 bit), either way round.
            const BYTE grey = BYTE(colours == 2 ? level * 255 : level);
            // With two colours the levels 0 and 1 become 0 and 255, while 4-bit ramps stay at 0 to
            // 15; colour entries draw all four bytes, rgbReserved included.
            if (kind.palette == "colour")
                palette[i] = {BYTE(random()), BYTE(random()), BYTE(random()), BYTE(random())};
            else
                palette[i] = {grey, grey, grey, 0};
        }
        // The palettes here have at most 256 entries, and the table gets one random alpha per
        // entry, for example 16 for a 4-bit bitmap.
        BYTE table[256];
        FillRandom(table, colours, random);
        FreeImage_SetTransparencyTable(dib, table, int(colours));
    }
    // Every bitmap gets a background drawn from the generator, whether or not it has a palette.
    RGBQUAD background{BYTE(random()), BYTE(random()), BYTE(random()), BYTE(random() & 0xFF)};
    if (FreeImage_GetBPP(dib) <= 8) background.rgbReserved = 1;  // an index into the palette
    FreeImage_SetBackgroundColor(dib, &background);
    // Each axis gets its own resolution between 1000 and 5999 dots per metre.
    FreeImage_SetDotsPerMeterX(dib, 1000 + random() % 5000);
    FreeImage_SetDotsPerMeterY(dib, 1000 + random() % 5000);

    // sizeof counts the terminating null, so the tag's length and count both include it.
    const char comment[] = "made for the identity tables";
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "Comment");
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagLength(tag, sizeof comment);
    FreeImage_SetTagCount(tag, sizeof comment);
    FreeImage_SetTagValue(tag, comment);
    FreeImage_SetMetadata(FIMD_COMMENTS, dib, "Comment", tag);
    FreeImage_DeleteTag(tag);

    // One 16-bit value stored under the Orientation key and ID, so its length is sizeof(WORD) and
    // its count is 1.
    const WORD orientation = 6;
    tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "Orientation");
    FreeImage_SetTagID(tag, 0x0112);
    FreeImage_SetTagType(tag, FIDT_SHORT);
    FreeImage_SetTagLength(tag, sizeof orientation);
    FreeImage_SetTagCount(tag, 1);
    FreeImage_SetTagValue(tag, &orientation);
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", tag);
    FreeImage_DeleteTag(tag);

    // 64 random bytes: Difference compares the profile byte for byte, so its content only needs to
    // be reproducible from the seed.
    BYTE profile[64];
    FillRandom(profile, sizeof profile, random);
    FreeImage_CreateICCProfile(dib, profile, sizeof profile);
}

}  // namespace

BitmapPtr MakeDressed(const Kind& kind, Size size, std::uint32_t seed)
{
    // Masks are used only when allocating a 16-bit standard bitmap; other kinds are allocated
    // without them.
    const unsigned red = kind.mask565 ? FI16_565_RED_MASK : FI16_555_RED_MASK;
    const unsigned green = kind.mask565 ? FI16_565_GREEN_MASK : FI16_555_GREEN_MASK;
    const unsigned blue = kind.mask565 ? FI16_565_BLUE_MASK : FI16_555_BLUE_MASK;
    BitmapPtr dib(
        kind.type == FIT_BITMAP && kind.bpp == 16
            ? FreeImage_AllocateT(FIT_BITMAP, int(size.width), int(size.height), 16, red, green, blue)
            : FreeImage_AllocateT(kind.type, int(size.width), int(size.height), int(kind.bpp)));
    // A failed allocation returns the empty pointer before anything is drawn from the generator.
    if (!dib) return dib;
    // Pixel bytes are drawn first and Dress draws after them, so the same seed reproduces the
    // whole bitmap.
    std::mt19937 random(seed);
    // Pitch times height also covers each row's padding, which Difference then compares too.
    FillRandom(FreeImage_GetBits(dib.get()), std::size_t(FreeImage_GetPitch(dib.get())) * size.height,
               random);
    Dress(dib.get(), kind, random);
    return dib;
}

BitmapPtr AllColours(unsigned bpp)
{
    // 4096 × 4096 is 16,777,216 pixels, one per 24-bit colour.
    BitmapPtr dib(FreeImage_Allocate(4096, 4096, int(bpp)));
    const unsigned step = bpp / 8;
    std::mt19937 random(7);
    for (unsigned y = 0; y < 4096; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib.get(), int(y));
        for (unsigned x = 0; x < 4096; ++x) {
            // A pixel's index is its colour: at y = 1, x = 2 the colour is 4098, which gives red
            // 0, green 16 and blue 2.
            const std::uint32_t colour = y * 4096 + x;
            BYTE* pixel = line + x * step;
            pixel[FI_RGBA_RED] = BYTE(colour >> 16);
            pixel[FI_RGBA_GREEN] = BYTE(colour >> 8);
            pixel[FI_RGBA_BLUE] = BYTE(colour);
            if (step == 4) pixel[FI_RGBA_ALPHA] = BYTE(random());
        }
    }
    return dib;
}

namespace {

std::string TagText(FITAG* tag)
{
    std::ostringstream text;
    text << (FreeImage_GetTagKey(tag) ? FreeImage_GetTagKey(tag) : "") << " id "
         << FreeImage_GetTagID(tag) << " type " << FreeImage_GetTagType(tag) << " count "
         << FreeImage_GetTagCount(tag) << " length " << FreeImage_GetTagLength(tag) << " value ";
    const auto* value = static_cast<const BYTE*>(FreeImage_GetTagValue(tag));
    // Each value byte is printed in decimal with a trailing comma, so tags match only when every
    // stored byte does; a null value prints nothing.
    for (DWORD i = 0; value && i < FreeImage_GetTagLength(tag); ++i) text << int(value[i]) << ',';
    return text.str();
}

std::string MetadataText(FIBITMAP* dib)
{
    std::ostringstream text;
    // Walks the models from FIMD_COMMENTS through FIMD_EXIF_RAW as integers, printing each model's
    // count even when it has no tags.
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        const auto mdModel = FREE_IMAGE_MDMODEL(model);
        text << "[model " << model << ": " << FreeImage_GetMetadataCount(mdModel, dib) << "]";
        FITAG* tag = nullptr;
        FIMETADATA* search = FreeImage_FindFirstMetadata(mdModel, dib, &tag);
        if (!search) continue;
        do {
            text << TagText(tag) << ';';
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    }
    return text.str();
}

template <typename T>
std::string Differs(const char* what, T expected, T actual)
{
    if (expected == actual) return {};
    std::ostringstream text;
    text << what << ": library " << expected << ", ours " << actual;
    return text.str();
}

bool SameBytes(const void* a, const void* b, std::size_t count)
{
    // Zero bytes always match, even with null pointers, as with a 24-bit bitmap's palette;
    // otherwise both pointers must be non-null and their bytes equal.
    return count == 0 || (a && b && std::memcmp(a, b, count) == 0);
}

}  // namespace

pixels::BitmapPtr HeaderOnly()
{
    pixels::BitmapPtr pixels(FreeImage_Allocate(5, 5, 24));
    FIMEMORY* memory = FreeImage_OpenMemory();
    pixels::BitmapPtr header;
    // If saving fails, the returned pointer stays empty; the memory stream is closed either way.
    if (FreeImage_SaveToMemory(FIF_BMP, pixels.get(), memory)) {
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        header.reset(FreeImage_LoadFromMemory(FIF_BMP, memory, FIF_LOAD_NOPIXELS));
    }
    FreeImage_CloseMemory(memory);
    return header;
}

std::string Difference(FIBITMAP* expected, FIBITMAP* actual)
{
    // Two null bitmaps count as the same and give an empty string; a single null gives "is a
    // bitmap: library 1, ours 0" or the reverse.
    if (!expected || !actual) return Differs("is a bitmap", expected != nullptr, actual != nullptr);
    std::string d;
    // Header fields are checked in this order, so by the time bytes are compared, equal pitch and
    // height mean both pixel blocks are pixelBytes long.
    if (!(d = Differs("type", FreeImage_GetImageType(expected), FreeImage_GetImageType(actual))).empty())
        return d;
    if (!(d = Differs("bpp", FreeImage_GetBPP(expected), FreeImage_GetBPP(actual))).empty()) return d;
    if (!(d = Differs("width", FreeImage_GetWidth(expected), FreeImage_GetWidth(actual))).empty())
        return d;
    if (!(d = Differs("height", FreeImage_GetHeight(expected), FreeImage_GetHeight(actual))).empty())
        return d;
    if (!(d = Differs("pitch", FreeImage_GetPitch(expected), FreeImage_GetPitch(actual))).empty())
        return d;
    if (!(d = Differs("red mask", FreeImage_GetRedMask(expected), FreeImage_GetRedMask(actual))).empty())
        return d;
    if (!(d = Differs("green mask", FreeImage_GetGreenMask(expected), FreeImage_GetGreenMask(actual)))
             .empty())
        return d;
    if (!(d = Differs("blue mask", FreeImage_GetBlueMask(expected), FreeImage_GetBlueMask(actual)))
             .empty())
        return d;
    if (!(d = Differs("has pixels", FreeImage_HasPixels(expected), FreeImage_HasPixels(actual))).empty())
        return d;
    const std::size_t pixelBytes =
        std::size_t(FreeImage_GetPitch(expected)) * FreeImage_GetHeight(expected);
    const BYTE* a = FreeImage_GetBits(expected);
    const BYTE* b = FreeImage_GetBits(actual);
    // The first differing byte's row and its place in that row come from dividing by the pitch:
    // with a pitch of 24, byte 50 is byte 2 of row 2.
    for (std::size_t i = 0; pixelBytes && std::memcmp(a, b, pixelBytes) != 0 && i < pixelBytes; ++i)
        if (a[i] != b[i]) {
            std::ostringstream text;
            text << "pixel byte " << i % FreeImage_GetPitch(expected) << " of row "
                 << i / FreeImage_GetPitch(expected) << ": library " << int(a[i]) << ", ours "
                 << int(b[i]);
            return text.str();
        }
    const unsigned colours = FreeImage_GetColorsUsed(expected);
    if (!(d = Differs("colours used", colours, FreeImage_GetColorsUsed(actual))).empty()) return d;
    // The palette is compared only over the expected colour count, once both counts agree.
    if (!SameBytes(FreeImage_GetPalette(expected), FreeImage_GetPalette(actual),
                   colours * sizeof(RGBQUAD)))
        return "palette";
    if (!(d = Differs("colour type", FreeImage_GetColorType(expected), FreeImage_GetColorType(actual)))
             .empty())
        return d;
    if (!(d = Differs("x resolution", FreeImage_GetDotsPerMeterX(expected),
                      FreeImage_GetDotsPerMeterX(actual)))
             .empty())
        return d;
    if (!(d = Differs("y resolution", FreeImage_GetDotsPerMeterY(expected),
                      FreeImage_GetDotsPerMeterY(actual)))
             .empty())
        return d;
    if (!(d = Differs("transparent", FreeImage_IsTransparent(expected), FreeImage_IsTransparent(actual)))
             .empty())
        return d;
    const unsigned transparent = FreeImage_GetTransparencyCount(expected);
    if (!(d = Differs("transparency count", transparent, FreeImage_GetTransparencyCount(actual)))
             .empty())
        return d;
    if (!SameBytes(FreeImage_GetTransparencyTable(expected), FreeImage_GetTransparencyTable(actual),
                   transparent))
        return "transparency table";
    if (!(d = Differs("transparent index", FreeImage_GetTransparentIndex(expected),
                      FreeImage_GetTransparentIndex(actual)))
             .empty())
        return d;
    const bool background = FreeImage_HasBackgroundColor(expected);
    if (!(d = Differs("has background", background, bool(FreeImage_HasBackgroundColor(actual)))).empty())
        return d;
    // Background colours are read only when the expected bitmap has one, and by then both are
    // known to agree on having one.
    if (background) {
        RGBQUAD x{}, y{};
        FreeImage_GetBackgroundColor(expected, &x);
        FreeImage_GetBackgroundColor(actual, &y);
        if (std::memcmp(&x, &y, sizeof x) != 0) return "background colour";
    }
    const FIICCPROFILE* p = FreeImage_GetICCProfile(expected);
    const FIICCPROFILE* q = FreeImage_GetICCProfile(actual);
    // Profiles match when size, flags and every data byte agree.
    if (p->size != q->size || p->flags != q->flags || !SameBytes(p->data, q->data, p->size))
        return "ICC profile";
    const std::string metaA = MetadataText(expected);
    const std::string metaB = MetadataText(actual);
    if (metaA != metaB) return "metadata: library " + metaA + ", ours " + metaB;
    return {};
}

std::string Describe(const Kind& kind, Size size)
{
    return kind.name + " " + std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::vector<pixels::fast::VectorLevel> VectorLevels()
{
    using pixels::fast::VectorLevel;
    std::vector<VectorLevel> levels;
    // Levels are kept in the listed order, and only those at or below the processor's, so a
    // processor with AVX2 but not AVX-512 gives baseline and AVX2.
    for (const VectorLevel level :
         {VectorLevel::kBaseline, VectorLevel::kAvx2, VectorLevel::kAvx512Vbmi})
        if (level <= pixels::fast::ProcessorVectorLevel()) levels.push_back(level);
    return levels;
}

std::string Describe(pixels::fast::VectorLevel level)
{
    switch (level) {
    case pixels::fast::VectorLevel::kBaseline: return "baseline";
    case pixels::fast::VectorLevel::kAvx2: return "AVX2";
    case pixels::fast::VectorLevel::kAvx512Vbmi: return "AVX-512";
    }
    // Reached only for a value outside the three named levels.
    return "?";
}

}  // namespace identity
