/*
 * Compares two FreeImage bitmaps for test assertions and builds random ones to feed the commands
 * under test. SameBitmap checks the shape first, then every scan-line byte, palette, transparency,
 * background, resolution, colour type, the "Comment" tag and the size of the ICC profile, in that
 * order. It stops at the first difference and reports it, prefixed with a short description of
 * both bitmaps. RandomBitmap fills each row with random bytes, or random floats for the
 * floating-point types, and sets a fixed resolution and comment so that those checks compare
 * values that are not defaults.
 */
#include "same_bitmap.h"

#include <cstring>
#include <sstream>

namespace test_support {

namespace {

// Gives the type, bits per pixel and size as text, for failure messages only.
std::string Describe(FIBITMAP* dib)
{
    std::ostringstream text;
    text << "type " << FreeImage_GetImageType(dib) << " bpp " << FreeImage_GetBPP(dib) << " "
         << FreeImage_GetWidth(dib) << "x" << FreeImage_GetHeight(dib);
    return text.str();
}

// Gives an empty string when the tag is missing, so a missing comment and an empty comment compare
// as equal.
std::string Comment(FIBITMAP* dib)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_COMMENTS, dib, "Comment", &tag) || !tag) return {};
    return static_cast<const char*>(FreeImage_GetTagValue(tag));
}

}  // namespace

testing::AssertionResult SameBitmap(FIBITMAP* expected, FIBITMAP* actual)
{
    // Two null bitmaps count as the same; with only one null, the message names which side it is.
    if (!expected || !actual) {
        if (!expected && !actual) return testing::AssertionSuccess();
        return testing::AssertionFailure() << (expected ? "ours is null" : "the library's is null");
    }
    // Each failure message starts with both bitmaps' descriptions, so the reason after the colon
    // can stay short.
    const auto fail = [&] {
        return testing::AssertionFailure()
               << "library " << Describe(expected) << ", ours " << Describe(actual) << ": ";
    };
    // The pitch is compared along with the size, so both bitmaps have rows of the same length and
    // the row loop below can read pitch bytes from each.
    if (FreeImage_GetImageType(expected) != FreeImage_GetImageType(actual) ||
        FreeImage_GetBPP(expected) != FreeImage_GetBPP(actual) ||
        FreeImage_GetWidth(expected) != FreeImage_GetWidth(actual) ||
        FreeImage_GetHeight(expected) != FreeImage_GetHeight(actual) ||
        FreeImage_GetPitch(expected) != FreeImage_GetPitch(actual))
        return fail() << "shape";
    if (FreeImage_GetRedMask(expected) != FreeImage_GetRedMask(actual) ||
        FreeImage_GetGreenMask(expected) != FreeImage_GetGreenMask(actual) ||
        FreeImage_GetBlueMask(expected) != FreeImage_GetBlueMask(actual))
        return fail() << "masks";
    const unsigned height = FreeImage_GetHeight(expected);
    const unsigned pitch = FreeImage_GetPitch(expected);
    // Rows are fetched one at a time through FreeImage_GetScanLine, and all pitch bytes are
    // compared, so padding past the pixels must match too; the first byte that differs is reported
    // with its row, offset and both values.
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* a = FreeImage_GetScanLine(expected, int(y));
        const BYTE* b = FreeImage_GetScanLine(actual, int(y));
        for (unsigned x = 0; x < pitch; ++x)
            if (a[x] != b[x])
                return fail() << "row " << y << " byte " << x << ": " << int(a[x]) << " vs "
                              << int(b[x]);
    }
    // Only the first colours entries of each palette are compared; with no colours used, the
    // palette is not read at all.
    const unsigned colours = FreeImage_GetColorsUsed(expected);
    if (colours != FreeImage_GetColorsUsed(actual)) return fail() << "colours used";
    if (colours && std::memcmp(FreeImage_GetPalette(expected), FreeImage_GetPalette(actual),
                               colours * sizeof(RGBQUAD)))
        return fail() << "palette";
    const unsigned transparent = FreeImage_GetTransparencyCount(expected);
    // The transparency table has one byte per entry, so transparent bytes are compared; the
    // transparency switch is checked apart from the count.
    if (transparent != FreeImage_GetTransparencyCount(actual) ||
        FreeImage_IsTransparent(expected) != FreeImage_IsTransparent(actual) ||
        (transparent && std::memcmp(FreeImage_GetTransparencyTable(expected),
                                    FreeImage_GetTransparencyTable(actual), transparent)))
        return fail() << "transparency";
    RGBQUAD backA{}, backB{};
    const bool hasA = FreeImage_GetBackgroundColor(expected, &backA);
    const bool hasB = FreeImage_GetBackgroundColor(actual, &backB);
    // Background colours are compared only when both bitmaps have one; having one on only one side
    // is itself a difference.
    if (hasA != hasB || (hasA && std::memcmp(&backA, &backB, sizeof backA)))
        return fail() << "background";
    if (FreeImage_GetDotsPerMeterX(expected) != FreeImage_GetDotsPerMeterX(actual) ||
        FreeImage_GetDotsPerMeterY(expected) != FreeImage_GetDotsPerMeterY(actual))
        return fail() << "resolution";
    if (FreeImage_GetColorType(expected) != FreeImage_GetColorType(actual))
        return fail() << "colour type";
    // Of all the metadata, only the "Comment" tag in FIMD_COMMENTS is compared.
    if (Comment(expected) != Comment(actual)) return fail() << "metadata";
    // ICC profiles are compared by size only, not by content.
    if (FreeImage_GetICCProfile(expected)->size != FreeImage_GetICCProfile(actual)->size)
        return fail() << "ICC profile";
    return testing::AssertionSuccess();
}

FIBITMAP* RandomBitmap(FREE_IMAGE_TYPE type, unsigned bpp, unsigned width, unsigned height,
                       std::mt19937& random)
{
    // FreeImage takes int sizes and depth; if the allocation fails, null is returned and nothing
    // else is set.
    FIBITMAP* dib = FreeImage_AllocateT(type, int(width), int(height), int(bpp));
    if (!dib) return nullptr;
    std::uniform_int_distribution<int> byte(0, 255);
    // FreeImage_GetLine counts only the bytes of pixel data in a row, so the padding up to the
    // pitch keeps whatever the allocation left.
    const unsigned line = FreeImage_GetLine(dib);
    for (unsigned y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, int(y));
        if (type == FIT_FLOAT || type == FIT_RGBF || type == FIT_RGBAF) {
            std::uniform_real_distribution<float> value(-0.5f, 1.5f);
            // Floating-point rows are filled with 4-byte floats in [-0.5, 1.5), that is line / 4
            // values; for example an FIT_RGBF row 3 pixels wide has a 36-byte line and gets 9
            // floats.
            for (unsigned x = 0; x < line / 4; ++x) {
                const float v = value(random);
                std::memcpy(row + x * 4, &v, 4);
            }
        } else {
            // Every other type, including the 16-bit and 32-bit integer ones, gets independent
            // random bytes.
            for (unsigned x = 0; x < line; ++x) row[x] = BYTE(byte(random));
        }
    }
    // Fixed resolution values that differ in X and Y, so a command that swaps or drops them shows
    // up in SameBitmap.
    FreeImage_SetDotsPerMeterX(dib, 1234);
    FreeImage_SetDotsPerMeterY(dib, 4321);
    const char comment[] = "kept";
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "Comment");
    // Length and count are sizeof comment, which includes the terminating zero, so the value can
    // be read back as a C string, as Comment() does.
    FreeImage_SetTagLength(tag, sizeof comment);
    FreeImage_SetTagCount(tag, sizeof comment);
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagValue(tag, comment);
    FreeImage_SetMetadata(FIMD_COMMENTS, dib, "Comment", tag);
    // The bitmap's metadata keeps its own copy of the tag, so the local tag is deleted here.
    FreeImage_DeleteTag(tag);
    return dib;
}

}  // namespace test_support
