/*
 * Compares two FreeImage bitmaps field by field and reports each difference as a gtest failure.
 * ExpectSameImage checks what a viewer sees: type, size, depth, masks, resolution, palette and
 * pixel rows. ExpectSameBitmap runs it first, then adds the stored header, the whole row buffer,
 * transparency, background, ICC profile, every metadata model through TagsOf, and the thumbnail,
 * recursively. The counts that size a later byte comparison are asserted equal first, since each
 * length is taken from `expected`.
 */
#include "support/bitmap_compare.h"

#include "support/test_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_support {
namespace {

// One tag flattened into plain values; the defaulted == compares every field, the value bytes
// included.
struct TagView {
    std::string key, description;
    unsigned id, type, count, length;
    std::vector<unsigned char> value;
    bool operator==(const TagView&) const = default;
};

// Lists one model's tags in the library's iteration order, so two bitmaps match only with the same
// tags in the same order. A null search handle means no tags and gives an empty list.
std::vector<TagView> TagsOf(FIBITMAP* dib, FREE_IMAGE_MDMODEL model)
{
    std::vector<TagView> tags;
    FITAG* tag = nullptr;
    FIMETADATA* search = FreeImage_FindFirstMetadata(model, dib, &tag);
    if (!search) return tags;
    do {
        const auto* value = static_cast<const unsigned char*>(FreeImage_GetTagValue(tag));
        const unsigned length = FreeImage_GetTagLength(tag);
        const char* description = FreeImage_GetTagDescription(tag);
        tags.push_back(
            {FreeImage_GetTagKey(tag), description ? description : "<none>", FreeImage_GetTagID(tag),
             unsigned(FreeImage_GetTagType(tag)), FreeImage_GetTagCount(tag), length,
             value ? std::vector<unsigned char>(value, value + length) : std::vector<unsigned char>{}});
    } while (FreeImage_FindNextMetadata(search, &tag));
    // Reached only when a search was opened; the early return above has no handle to close.
    FreeImage_FindCloseMetadata(search);
    return tags;
}

// Size zero matches even if either pointer is null, as for a bitmap without a palette; otherwise a
// null pointer is a mismatch.
bool SameBytes(const void* a, const void* b, std::size_t size)
{
    if (size == 0) return true;
    return a && b && std::memcmp(a, b, size) == 0;
}

}  // namespace

void ExpectSameImage(FIBITMAP* expected, FIBITMAP* actual)
{
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(FreeImage_GetImageType(actual), FreeImage_GetImageType(expected));
    // Width, height and depth stop the test, because the comparisons after them are sized from
    // these.
    ASSERT_EQ(FreeImage_GetWidth(actual), FreeImage_GetWidth(expected));
    ASSERT_EQ(FreeImage_GetHeight(actual), FreeImage_GetHeight(expected));
    ASSERT_EQ(FreeImage_GetBPP(actual), FreeImage_GetBPP(expected));
    EXPECT_EQ(FreeImage_GetRedMask(actual), FreeImage_GetRedMask(expected));
    EXPECT_EQ(FreeImage_GetGreenMask(actual), FreeImage_GetGreenMask(expected));
    EXPECT_EQ(FreeImage_GetBlueMask(actual), FreeImage_GetBlueMask(expected));
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(actual), FreeImage_GetDotsPerMeterX(expected));
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(actual), FreeImage_GetDotsPerMeterY(expected));

    // The palette length comes from `expected`, so the counts must agree first; 256 colours
    // compare 256 * 4 = 1024 bytes.
    ASSERT_EQ(FreeImage_GetColorsUsed(actual), FreeImage_GetColorsUsed(expected));
    EXPECT_TRUE(SameBytes(FreeImage_GetPalette(actual), FreeImage_GetPalette(expected),
                          FreeImage_GetColorsUsed(expected) * sizeof(RGBQUAD)));

    // A header-only bitmap has no pixels, so the rows are compared only when both have them.
    ASSERT_EQ(FreeImage_HasPixels(actual), FreeImage_HasPixels(expected));
    if (FreeImage_HasPixels(expected)) {
        EXPECT_TRUE(SamePixels(actual, expected));
    }
}

void ExpectSameBitmap(FIBITMAP* expected, FIBITMAP* actual)
{
    // Stops here if ExpectSameImage hit a fatal mismatch.
    ASSERT_NO_FATAL_FAILURE(ExpectSameImage(expected, actual));
    // Equal pitch and height make the whole-buffer comparison below cover the same bytes in each
    // bitmap.
    ASSERT_EQ(FreeImage_GetPitch(actual), FreeImage_GetPitch(expected));
    EXPECT_TRUE(SameBytes(FreeImage_GetInfoHeader(actual), FreeImage_GetInfoHeader(expected),
                          sizeof(BITMAPINFOHEADER)));

    // The table has one byte per entry, so its count is also its length.
    ASSERT_EQ(FreeImage_GetTransparencyCount(actual), FreeImage_GetTransparencyCount(expected));
    EXPECT_TRUE(SameBytes(FreeImage_GetTransparencyTable(actual),
                          FreeImage_GetTransparencyTable(expected),
                          FreeImage_GetTransparencyCount(expected)));
    EXPECT_EQ(FreeImage_IsTransparent(actual), FreeImage_IsTransparent(expected));
    EXPECT_EQ(FreeImage_GetTransparentIndex(actual), FreeImage_GetTransparentIndex(expected));

    // Zeroed so the byte comparison is defined for bitmaps without a background colour.
    RGBQUAD expectedBackground{}, actualBackground{};
    ASSERT_EQ(FreeImage_GetBackgroundColor(actual, &actualBackground),
              FreeImage_GetBackgroundColor(expected, &expectedBackground));
    EXPECT_TRUE(SameBytes(&actualBackground, &expectedBackground, sizeof(RGBQUAD)));

    const FIICCPROFILE* expectedIcc = FreeImage_GetICCProfile(expected);
    const FIICCPROFILE* actualIcc = FreeImage_GetICCProfile(actual);
    EXPECT_EQ(actualIcc->flags, expectedIcc->flags);
    ASSERT_EQ(actualIcc->size, expectedIcc->size);
    EXPECT_TRUE(SameBytes(actualIcc->data, expectedIcc->data, expectedIcc->size));

    // Walks the models by enum value, FIMD_COMMENTS through FIMD_EXIF_RAW.
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        SCOPED_TRACE("metadata model " + std::to_string(model));
        EXPECT_TRUE(TagsOf(actual, FREE_IMAGE_MDMODEL(model)) ==
                    TagsOf(expected, FREE_IMAGE_MDMODEL(model)));
    }

    // Stricter than the rows ExpectSameImage compares: the padding bytes must match too.
    if (FreeImage_HasPixels(expected)) {
        // Pitch times height covers every row with its padding: 10 pixels at 24 bits are 30 bytes,
        // padded to a pitch of 32.
        EXPECT_TRUE(
            SameBytes(FreeImage_GetBits(actual), FreeImage_GetBits(expected),
                      std::size_t(FreeImage_GetPitch(expected)) * FreeImage_GetHeight(expected)));
        EXPECT_EQ(FreeImage_GetColorType(actual), FreeImage_GetColorType(expected));
    }

    // The thumbnail is checked by the same rules, its own thumbnail included.
    FIBITMAP* expectedThumbnail = FreeImage_GetThumbnail(expected);
    ASSERT_EQ(FreeImage_GetThumbnail(actual) != nullptr, expectedThumbnail != nullptr);
    if (expectedThumbnail) {
        SCOPED_TRACE("thumbnail");
        ExpectSameBitmap(expectedThumbnail, FreeImage_GetThumbnail(actual));
    }
}

}  // namespace test_support
