// Everything the decode helper says about a bitmap passes one check before
// the program allocates: each bad answer below must be refused, naming the
// field, and the good record it was made from must pass.
#include "isolation/wire_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using isolation::CheckRecord;
using isolation::WireRecord;

// One MiB, small enough for the size cases to overflow it; for example, a thumbnail of 43650 rows
// at a pitch of 24 takes 1,047,600 bytes, under the bound alone, but with the image's 44 x 29 =
// 1,276 bytes the two come to 1,048,876, over 1,048,576.
constexpr std::uint64_t kBound = 1 << 20;

// A valid 41 x 29 bitmap of 8 bits with its palette, a tag and a thumbnail;
// the spans point into `storage`.
struct Sample {
    Sample()
    {
        // 64 KiB, so every span taken below, the largest being the 256 x 4 = 1,024-byte palette,
        // lies inside the storage.
        storage.resize(1 << 16);
        // Type, width, height, bits per pixel, then the red, green and blue masks, which are zero
        // here because a palette image carries none; the "masks" case refuses a red mask of 0xE0.
        record.shape = {FIT_BITMAP, 41, 29, 8, 0, 0, 0};
        record.hasPixels = 1;
        record.colours = 256;
        // One RGBQUAD per colour, matching the 256 colours above; 255 colours, or a 16-byte
        // palette span, are refused.
        record.palette = span(256 * sizeof(RGBQUAD));
        // The count and the table's length agree at 3; a count of 257 is more entries than an
        // 8-bit palette has.
        record.transparencyCount = 3;
        record.transparencyTable = span(3);
        record.isTransparent = 1;
        record.hasBackground = 1;
        record.iccFlags = 1;
        record.icc = span(100);
        isolation::WireTag& tag = record.tags.emplace_back();
        tag.model = FIMD_EXIF_MAIN;
        tag.hasKey = true;
        tag.key = "Artist";
        tag.id = 0x13B;
        tag.type = FIDT_ASCII;
        tag.count = 4;
        tag.value = span(4);
        // 41 one-byte pixels rounded up to a multiple of 4; a pitch of 41 is refused.
        record.pitch = 44;
        // Offset and length of the pixel bytes: exactly one pitch per row, so a span one row short
        // (44 x 28) is refused.
        record.pixels = {0, 44 * 29};
        record.hasThumbnail = 1;
        // Held through a unique_ptr, so a Sample cannot be copied; each case builds its own.
        record.thumbnail = std::make_unique<WireRecord>();
        WireRecord& thumbnail = *record.thumbnail;
        // A 24-bit thumbnail carries the library's fixed RGB masks, and 8 pixels of 3 bytes give a
        // pitch of 24, already a multiple of 4.
        thumbnail.shape = {FIT_BITMAP,       8, 6, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                           FI_RGBA_BLUE_MASK};
        thumbnail.hasPixels = 1;
        thumbnail.pitch = 24;
        thumbnail.pixels = {0, 24 * 6};
    }
    // Views the first `size` bytes of this Sample's storage, so the spans stay valid only while
    // the Sample lives.
    std::span<const std::byte> span(std::size_t size) { return {storage.data(), size}; }

    std::vector<std::byte> storage;
    WireRecord record;
};

TEST(WireRecord, EveryBadAnswerIsRefusedByName)
{
    {
        Sample good;
        // A null result means the record passed.
        ASSERT_EQ(CheckRecord(good.record, kBound), nullptr);
        // The image's pixels may come down the pixel pipe instead.
        good.record.hasPixels = isolation::kPixelsStreamed;
        // A streamed image sends no inline pixel bytes, so the span is emptied; streaming with a
        // span still set is refused as "pixels".
        good.record.pixels = {};
        ASSERT_EQ(CheckRecord(good.record, kBound), nullptr);
    }
    struct Case {
        const char* field;
        std::function<void(Sample&)> spoil;
    };
    // Each case spoils one field of a valid record and names the field the check must report.
    const Case cases[] = {
        {"type", [](Sample& s) { s.record.shape.type = FIT_UNKNOWN; }},
        {"type", [](Sample& s) { s.record.shape.type = FIT_RGBAF + 1; }},
        {"width", [](Sample& s) { s.record.shape.width = 0; }},
        {"width", [](Sample& s) { s.record.shape.width = 0x80000000u; }},
        {"height", [](Sample& s) { s.record.shape.height = 0; }},
        {"height", [](Sample& s) { s.record.shape.height = 0xFFFFFFFFu; }},
        {"depth", [](Sample& s) { s.record.shape.bpp = 12; }},
        {"depth", [](Sample& s) { s.record.shape.bpp = 0xFFFFFFFFu; }},
        {"depth", [](Sample& s) { s.record.shape.type = FIT_UINT16; }},  // 8 bits
        {"masks", [](Sample& s) { s.record.shape.red = 0xE0; }},         // no masks on palettes
        {"pixels flag", [](Sample& s) { s.record.hasPixels = 3; }},
        {"pixels", [](Sample& s) { s.record.hasPixels = isolation::kPixelsStreamed; }},  // and inline
        {"pixels flag",
         [](Sample& s) {  // a thumbnail's never come down the pipe
             // Only the main image may stream its pixels; the span is cleared so the flag alone
             // decides.
             s.record.thumbnail->hasPixels = isolation::kPixelsStreamed;
             s.record.thumbnail->pixels = {};
         }},
        {"size", [](Sample& s) { s.record.shape.width = 0x7FFFFFFF; }},
        {"size",
         [](Sample& s) { s.record.shape = {FIT_BITMAP, 67108901, 29, 16, 0x7C00, 0x3E0, 0x1F}; }},
        {"size", [](Sample& s) { s.record.thumbnail->shape.height = 43650; }},  // each fits, not both
        {"pitch", [](Sample& s) { s.record.pitch = 41; }},
        {"pixels",
         [](Sample& s) {
             s.record.pixels = {0, 44 * 28};
         }},
        {"palette", [](Sample& s) { s.record.colours = 255; }},
        {"palette", [](Sample& s) { s.record.palette = s.span(16); }},
        {"palette", [](Sample& s) { s.record.thumbnail->colours = 256; }},  // none on 24 bits
        {"transparency", [](Sample& s) { s.record.transparencyCount = 257; }},
        {"transparency", [](Sample& s) { s.record.transparencyTable = s.span(2); }},
        {"transparency", [](Sample& s) { s.record.thumbnail->transparencyCount = 1; }},
        {"transparent flag", [](Sample& s) { s.record.isTransparent = 7; }},
        {"background flag", [](Sample& s) { s.record.hasBackground = 0x100; }},
        {"profile flags", [](Sample& s) { s.record.iccFlags = 0x10000; }},
        {"tag model", [](Sample& s) { s.record.tags[0].model = FIMD_EXIF_RAW + 1; }},
        {"tag key", [](Sample& s) { s.record.tags[0].hasKey = false; }},
        {"tag id", [](Sample& s) { s.record.tags[0].id = 0x10000; }},
        {"tag type", [](Sample& s) { s.record.tags[0].type = FIDT_IFD8 + 1; }},
        {"thumbnail flag", [](Sample& s) { s.record.hasThumbnail = 3; }},
        {"thumbnail flag", [](Sample& s) { s.record.hasThumbnail = 0; }},
        {"thumbnail flag",
         [](Sample& s) {
             // A thumbnail must not carry a thumbnail of its own.
             s.record.thumbnail->hasThumbnail = 1;
             s.record.thumbnail->thumbnail = std::make_unique<WireRecord>();
         }},
        {"width", [](Sample& s) { s.record.thumbnail->shape.width = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh Sample per case, so one spoil never leaks into the next.
        Sample sample;
        c.spoil(sample);
        const char* refused = CheckRecord(sample.record, kBound);
        // A spoiled record that is accepted returns null, which EXPECT_STREQ also counts as a
        // mismatch.
        EXPECT_STREQ(refused, c.field);
    }
}

// The library's 16-bit routines know two layouts; masks it cannot describe
// (found by fuzzing: red 0x01007c00, green 0) must never reach them.
TEST(WireRecord, SixteenBitMasksAre555Or565Only)
{
    struct Case {
        unsigned red, green, blue;
        bool accepted;
    } const cases[] = {
        {FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK, true},
        {FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK, true},
        {0x01007C00, 0, FI16_555_BLUE_MASK, false},
        {FI16_565_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK, false},  // a mix of the two
        {FI16_555_BLUE_MASK, FI16_555_GREEN_MASK, FI16_555_RED_MASK, false},  // swapped
        {0xF000, 0x0F00, 0x00F0, false},                                      // 4-4-4
        {0, 0, 0, false},
        {0xFFFF, 0xFFFF, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        // Prints the three masks in hex, so a failure names the case.
        SCOPED_TRACE(testing::Message() << std::hex << c.red << " " << c.green << " " << c.blue);
        WireRecord record;
        record.shape = {FIT_BITMAP, 41, 10, 16, c.red, c.green, c.blue};
        record.hasPixels = 1;
        // 41 two-byte pixels make 82 bytes, rounded up to 84.
        record.pitch = 84;
        record.pixels = {0, 84 * 10};
        EXPECT_EQ(CheckRecord(record, kBound) == nullptr, c.accepted);
    }
    // Other depths carry the library's fixed masks or none.
    WireRecord rgb;
    rgb.shape = {FIT_BITMAP, 41, 10, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK};
    rgb.hasPixels = 1;
    // 41 three-byte pixels make 123 bytes, rounded up to 124.
    rgb.pitch = 124;
    rgb.pixels = {0, 124 * 10};
    EXPECT_EQ(CheckRecord(rgb, kBound), nullptr);
    // Swapping red and blue leaves each mask one the library uses, yet the set is still refused as
    // "masks".
    rgb.shape.red = FI_RGBA_BLUE_MASK;
    rgb.shape.blue = FI_RGBA_RED_MASK;
    EXPECT_STREQ(CheckRecord(rgb, kBound), "masks");
}

}  // namespace
