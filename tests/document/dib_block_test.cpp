/*
 * Tests the conversion between FreeImage bitmaps and packed DIB blocks, which hold a
 * BITMAPINFOHEADER-style header, then an optional colour table or bit-field masks, then pixel
 * rows. Round trips go through TFreeWinBitmap's CopyToHandle and CopyFromHandle. The layout and
 * hand-built block tests call the document:: free functions directly and read or write header
 * fields by little-endian offset: 0 size, 4 width, 8 height, 14 depth, 16 compression and 32
 * colours used. Each malformed case changes one field of a valid 8-bit block, so every refusal is
 * tied to that field. A refused block must leave an image that is already held, and its
 * generation, unchanged.
 */
#include "document/dib_block.h"
#include "document/free_win_bitmap.h"
#include "support/bitmap_compare.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using pixels::BitmapPtr;
using Block = std::vector<std::byte>;

// Gives the image distinct horizontal and vertical dots per metre, so a round trip that dropped or
// swapped the two fails the resolution checks at the end of the round-trip test.
BitmapPtr WithResolution(BitmapPtr dib)
{
    FreeImage_SetDotsPerMeterX(dib.get(), 2835);
    FreeImage_SetDotsPerMeterY(dib.get(), 11811);
    return dib;
}

// A 13 x 7 indexed image with index x*3 + y*5, for example 11 at (2, 1). A width of 13 leaves the
// last byte of each 1- and 4-bit row only partly used.
BitmapPtr Palette(unsigned bpp)
{
    return test_support::MakePalette(13, 7, bpp, [](unsigned x, unsigned y) { return x * 3 + y * 5; });
}

// Each channel is derived from the position so neighbouring pixels differ. The fourth value, x*11,
// is the alpha passed to Rgb.
BitmapPtr Colour(unsigned bpp)
{
    return test_support::MakeColour(13, 7, bpp, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x * 19), std::uint8_t(y * 31), std::uint8_t(x ^ y),
                                 std::uint8_t(x * 11));
    });
}

// Builds the 24-bit colour image and hands it to a FreeImage conversion, which returns a new
// bitmap. The 24-bit source is released when c goes out of scope.
BitmapPtr Converted(FIBITMAP* (*convert)(FIBITMAP*))
{
    BitmapPtr c = Colour(24);
    return BitmapPtr(convert(c.get()));
}

// One parameter of the round-trip suite: name becomes the test's suffix, and make builds a fresh
// image for each run.
struct RoundTripCase {
    const char* name;
    std::function<BitmapPtr()> make;
};

class DibRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Copies a held image out to a block and reads it into a second holder. It then checks that the
// copy left the source header byte for byte as it was, that the pixels match, and that both
// resolutions survived.
TEST_P(DibRoundTrip, CopyThenPasteGivesTheSameImage)
{
    TFreeWinBitmap source;
    ASSERT_TRUE(source.Replace(WithResolution(GetParam().make())));
    FIBITMAP* a = source.Dib();
    // Taken by value before the copy, so the memcmp below can detect any change the copy makes to
    // the source's own header.
    const BITMAPINFOHEADER headerBefore = *FreeImage_GetInfoHeader(a);

    const Block block = source.CopyToHandle();
    TFreeWinBitmap target;
    ASSERT_TRUE(target.CopyFromHandle(block));
    FIBITMAP* b = target.Dib();

    EXPECT_EQ(std::memcmp(&headerBefore, FreeImage_GetInfoHeader(a), sizeof headerBefore), 0)
        << "the copied image's own header changed";
    test_support::ExpectSameImage(a, b);
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(b), 2835u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(b), 11811u);
}

// Covers the three palette depths, both 16-bit mask layouts, 24 and 32 bits, and typed images that
// need the type marker in the compression field.
INSTANTIATE_TEST_SUITE_P(
    Images, DibRoundTrip,
    ::testing::Values(RoundTripCase{"Palette1", [] { return Palette(1); }},
                      RoundTripCase{"Palette4", [] { return Palette(4); }},
                      RoundTripCase{"Palette8", [] { return Palette(8); }},
                      RoundTripCase{"Rgb565", [] { return Converted(FreeImage_ConvertTo16Bits565); }},
                      RoundTripCase{"Rgb555", [] { return Converted(FreeImage_ConvertTo16Bits555); }},
                      RoundTripCase{"Colour24", [] { return Colour(24); }},
                      RoundTripCase{"Colour32", [] { return Colour(32); }},
                      RoundTripCase{"Grey16", [] { return test_support::MakeTyped(FIT_UINT16, 13, 7); }},
                      RoundTripCase{"Rgb16", [] { return test_support::MakeTyped(FIT_RGB16, 5, 3); }},
                      RoundTripCase{"Float", [] { return test_support::MakeTyped(FIT_FLOAT, 5, 3); }},
                      RoundTripCase{"Complex",
                                    [] { return test_support::MakeTyped(FIT_COMPLEX, 5, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads a little-endian 32-bit field. The loop starts at the highest byte and shifts each lower
// one in, so bytes 01 02 03 04 give 0x04030201.
std::uint32_t U32At(const Block& block, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint32_t>(block[offset + i]);
    return v;
}

// Writes value lowest byte first, the order U32At reads it back in.
void Put32(Block& block, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) block[offset + i] = std::byte((value >> (8 * i)) & 0xFF);
}

// Writes a little-endian 16-bit field, used here for the plane count and the depth.
void Put16(Block& block, std::size_t offset, std::uint16_t value)
{
    block[offset] = std::byte(value & 0xFF);
    block[offset + 1] = std::byte(value >> 8);
}

// Checks the copied header by offset: 16 is the compression field, 32 the colours-used count, and
// 40 the first byte after a 40-byte header.
TEST(DibBlock, LayoutOfACopiedBlock)
{
    BitmapPtr grey16 = test_support::MakeTyped(FIT_UINT16, 3, 2);
    const Block typed = document::CopyToHandle(grey16.get());
    EXPECT_EQ(U32At(typed, 16), 255u + FIT_UINT16);  // the type marker
    // There is no colour table or mask, so the block is the header followed directly by the two
    // rows.
    EXPECT_EQ(typed.size(), 40u + FreeImage_GetPitch(grey16.get()) * 2);

    BitmapPtr pal = Palette(4);
    const Block indexed = document::CopyToHandle(pal.get());
    EXPECT_EQ(U32At(indexed, 0), 40u);
    EXPECT_EQ(U32At(indexed, 16), 0u);
    // 16 colours for a 4-bit image. The size is the header, 16 four-byte entries, and 7 rows of 8
    // bytes, since 13 pixels at 4 bits need 7 bytes padded to a multiple of 4.
    EXPECT_EQ(U32At(indexed, 32), 16u);
    EXPECT_EQ(indexed.size(), 40u + 16 * 4 + FreeImage_GetPitch(pal.get()) * 7);

    BitmapPtr rgb565 = Converted(FreeImage_ConvertTo16Bits565);
    const Block fields = document::CopyToHandle(rgb565.get());
    // Compression 3 marks bit fields, and the three 32-bit masks follow the 40-byte header.
    EXPECT_EQ(U32At(fields, 16), 3u);
    EXPECT_EQ(U32At(fields, 40), unsigned(FI16_565_RED_MASK));
    EXPECT_EQ(U32At(fields, 44), unsigned(FI16_565_GREEN_MASK));
    EXPECT_EQ(U32At(fields, 48), unsigned(FI16_565_BLUE_MASK));

    // A null bitmap yields an empty block rather than a header.
    EXPECT_TRUE(document::CopyToHandle(nullptr).empty());
}

// A block as other programs write it: a header of `headerSize` bytes, then
// `tableEntries` colours, then `rows` of pixel data.
Block ForeignBlock(std::uint32_t headerSize, std::int32_t width, std::int32_t height, std::uint16_t bpp,
                   std::uint32_t colorsUsed, std::size_t tableEntries, std::size_t pixelBytes)
{
    // Only size, width, height, planes, depth and colours used are set. Compression and every
    // other field stay zero unless a test writes them afterwards.
    Block block(headerSize + 4 * tableEntries + pixelBytes);
    Put32(block, 0, headerSize);
    Put32(block, 4, std::uint32_t(width));
    Put32(block, 8, std::uint32_t(height));
    Put16(block, 12, 1);
    Put16(block, 14, bpp);
    Put32(block, 32, colorsUsed);
    // Table entry i has blue, green and red all equal to 255 - i, so entry 15 reads 240. The
    // fourth byte stays zero.
    for (std::size_t i = 0; i < tableEntries; ++i)
        for (int c = 0; c < 3; ++c) block[headerSize + 4 * i + c] = std::byte(255 - i);
    // Pixel byte i is i*7 modulo 256, so rows differ and a copy taken from the wrong offset shows
    // up.
    for (std::size_t i = 0; i < pixelBytes; ++i)
        block[headerSize + 4 * tableEntries + i] = std::byte(i * 7);
    return block;
}

TEST(DibBlock, ReadsTopDownRowsInTheirOrder)
{
    // 2 x 3 at 24 bits: pitch 8. Row r of the block holds bytes r*8 ... .
    Block block = ForeignBlock(40, 2, -3, 24, 0, 0, 24);
    // The negative height marks the rows as stored top-down, and the reader reorders them into the
    // library's bottom-up scan lines.
    BitmapPtr dib = document::CopyFromHandle(block);
    ASSERT_TRUE(dib);
    EXPECT_EQ(FreeImage_GetHeight(dib.get()), 3u);
    // The library's scan line 0 is the bottom row, the block's last row.
    EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(dib.get(), 0), block.data() + 40 + 16, 8), 0);
    EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(dib.get(), 2), block.data() + 40, 8), 0);
}

TEST(DibBlock, ColoursUsedZeroMeansTheFullTable)
{
    // A 4 x 2 4-bit block with colours used 0 and all 16 entries present. The table size comes
    // from the depth, 2^4 = 16, so pixels start at 40 + 64.
    Block block = ForeignBlock(40, 4, 2, 4, 0, 16, 8);
    BitmapPtr dib = document::CopyFromHandle(block);
    ASSERT_TRUE(dib);
    // Entry 15 is the last of the full table: 255 - 15 = 240.
    EXPECT_EQ(FreeImage_GetPalette(dib.get())[15].rgbRed, 255 - 15);
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(dib.get()), block.data() + 40 + 64, 8), 0);
}

TEST(DibBlock, ShortTableLeavesTheRestGrey)
{
    // Only two of 256 possible entries are given, so pixels start right after those two entries
    // and the other palette slots must be filled in by the reader.
    Block block = ForeignBlock(40, 4, 1, 8, 2, 2, 4);
    BitmapPtr dib = document::CopyFromHandle(block);
    ASSERT_TRUE(dib);
    const RGBQUAD* pal = FreeImage_GetPalette(dib.get());
    // Entry 1 comes from the block as 255 - 1 = 254. Entry 200 was not given and reads level 200
    // in each channel, a grey ramp.
    EXPECT_EQ(pal[1].rgbGreen, 254);
    EXPECT_EQ(pal[200].rgbGreen, 200);
    EXPECT_EQ(pal[200].rgbRed, 200);
}

TEST(DibBlock, LongHeaderWithMasksInside)
{
    // A version-5 header (124 bytes) holds the bit-field masks itself.
    Block block = ForeignBlock(124, 2, 2, 16, 0, 0, 8);
    // Compression 3 with masks at 40, 44 and 48, all inside the 124-byte header, so no extra 12
    // bytes follow it.
    Put32(block, 16, 3);
    Put32(block, 40, FI16_565_RED_MASK);
    Put32(block, 44, FI16_565_GREEN_MASK);
    Put32(block, 48, FI16_565_BLUE_MASK);
    BitmapPtr dib = document::CopyFromHandle(block);
    ASSERT_TRUE(dib);
    EXPECT_EQ(FreeImage_GetGreenMask(dib.get()), unsigned(FI16_565_GREEN_MASK));
    // Pixels start right after the long header at 124. Two 2-byte pixels give 4-byte rows, and two
    // rows make the 8 bytes.
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(dib.get()), block.data() + 124, 8), 0);
}

// The fuzzer's seed corpus: blocks as other programs write them (every
// depth, short and full colour tables, top-down rows, a version-5 header,
// typed images). Each must read, and copy back out unchanged.
TEST(DibBlock, EverySeedBlockReadsAndCopiesBackTheSame)
{
    // Counts the files read, so a missing or empty seed directory fails the final check instead of
    // passing with nothing tested.
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DIPBENCH_DIB_BLOCKS_DIR)) {
        // Skips subdirectories and other entries that are not plain files.
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        // Views the file's chars as bytes without another copy.
        const std::span<const std::byte> block(reinterpret_cast<const std::byte*>(bytes.data()),
                                               bytes.size());
        BitmapPtr dib = document::CopyFromHandle(block);
        ASSERT_TRUE(dib) << entry.path();
        // Copies the decoded image out and reads it back. Type and pixels must survive this second
        // round.
        BitmapPtr again = document::CopyFromHandle(document::CopyToHandle(dib.get()));
        ASSERT_TRUE(again) << entry.path();
        EXPECT_EQ(FreeImage_GetImageType(again.get()), FreeImage_GetImageType(dib.get()))
            << entry.path();
        EXPECT_TRUE(test_support::SamePixels(again.get(), dib.get())) << entry.path();
        ++seeds;
    }
    EXPECT_GE(seeds, 10);
}

// One malformed input: name becomes the test suffix, and make builds the bad block.
struct MalformedCase {
    const char* name;
    std::function<Block()> make;
};

// A well-formed 4 x 3 8-bit block with a full 256-entry table and 3 rows of 4 bytes. Each Edited
// case changes one field of it.
Block ValidGrey()
{
    return ForeignBlock(40, 4, 3, 8, 256, 256, 12);
}

class MalformedBlock : public ::testing::TestWithParam<MalformedCase> {};

// Each bad block must be rejected by the layout check and by the reader. A holder that already has
// an image must keep the same bitmap pointer and the same generation.
TEST_P(MalformedBlock, IsRefusedAndTheHeldImageStays)
{
    const Block block = GetParam().make();
    EXPECT_FALSE(document::ReadDibLayout(block));
    EXPECT_FALSE(document::CopyFromHandle(block));

    TFreeWinBitmap held;
    held.Replace(Colour(24));
    FIBITMAP* before = held.Dib();
    // The generation is compared too, so a refused read must not count as a change.
    const auto generation = held.Generation();
    EXPECT_FALSE(held.CopyFromHandle(block));
    EXPECT_EQ(held.Dib(), before);
    EXPECT_EQ(held.Generation(), generation);
}

// Applies one edit to a fresh valid block, so every such case differs from ValidGrey only in that
// edit.
Block Edited(std::function<void(Block&)> edit)
{
    Block block = ValidGrey();
    edit(block);
    return block;
}

// The cases cover block and header bounds, truncated tables and rows, dimensions whose arithmetic
// overflows, colour counts beyond the depth, unsupported depths and compression, and bit fields
// without room for their masks.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedBlock,
    ::testing::Values(
        MalformedCase{"Empty", [] { return Block{}; }},
        MalformedCase{"ShorterThanHeader", [] { return Block(39); }},
        MalformedCase{"TruncatedRows",
                      [] {
                          // One byte short of the 12 pixel bytes.
                          Block b = ValidGrey();
                          b.pop_back();
                          return b;
                      }},
        MalformedCase{"TruncatedTable", [] { return ForeignBlock(40, 4, 3, 8, 256, 10, 0); }},
        MalformedCase{"HeaderSizeBelow40", [] { return Edited([](Block& b) { Put32(b, 0, 12); }); }},
        MalformedCase{"HeaderSizeBeyondBlock",
                      [] { return Edited([](Block& b) { Put32(b, 0, 1u << 31); }); }},
        MalformedCase{"ZeroWidth", [] { return Edited([](Block& b) { Put32(b, 4, 0); }); }},
        MalformedCase{"NegativeWidth",
                      [] { return Edited([](Block& b) { Put32(b, 4, std::uint32_t(-4)); }); }},
        MalformedCase{"ZeroHeight", [] { return Edited([](Block& b) { Put32(b, 8, 0); }); }},
        MalformedCase{"HugeWidth", [] { return Edited([](Block& b) { Put32(b, 4, 0x7FFFFFFF); }); }},
        MalformedCase{"HugeHeight", [] { return Edited([](Block& b) { Put32(b, 8, 0x7FFFFFFF); }); }},
        MalformedCase{"MostNegativeHeight",
                      [] { return Edited([](Block& b) { Put32(b, 8, 0x80000000u); }); }},
        MalformedCase{"HugeBoth",
                      [] {
                          // Each dimension alone fits a signed 32-bit value, but together they
                          // make 2^60 pixels, far beyond the block.
                          return Edited([](Block& b) {
                              Put32(b, 4, 0x40000000);
                              Put32(b, 8, 0x40000000);
                          });
                      }},
        MalformedCase{"Colours4096At8Bits", [] { return Edited([](Block& b) { Put32(b, 32, 4096); }); }},
        MalformedCase{"Colours17At4Bits", [] { return ForeignBlock(40, 4, 3, 4, 17, 17, 12); }},
        MalformedCase{"ColoursHugeAt24Bits",
                      [] { return ForeignBlock(40, 4, 3, 24, 0xFFFFFFFFu, 0, 48); }},
        MalformedCase{"Depth0", [] { return Edited([](Block& b) { Put16(b, 14, 0); }); }},
        MalformedCase{"Depth7", [] { return Edited([](Block& b) { Put16(b, 14, 7); }); }},
        MalformedCase{"Depth64Standard", [] { return Edited([](Block& b) { Put16(b, 14, 64); }); }},
        MalformedCase{"TypeMarkerWithWrongDepth",
                      [] { return Edited([](Block& b) { Put32(b, 16, 255 + FIT_UINT16); }); }},
        MalformedCase{"RunLengthCompressed", [] { return Edited([](Block& b) { Put32(b, 16, 1); }); }},
        MalformedCase{"BitFieldsAt24Bits",
                      [] {
                          // 24-bit pixels declared as bit fields. The 60 bytes exceed the 12 of
                          // masks plus 36 of rows, so only the pairing of depth and compression is
                          // at fault.
                          Block b = ForeignBlock(40, 4, 3, 24, 0, 0, 60);
                          Put32(b, 16, 3);
                          return b;
                      }},
        MalformedCase{"BitFieldsWithoutMasks",
                      [] {
                          // A 1 x 1 16-bit block with compression 3 but only 4 bytes after the
                          // 40-byte header, too few for three 4-byte masks and a row.
                          Block b = ForeignBlock(40, 1, 1, 16, 0, 0, 4);
                          Put32(b, 16, 3);
                          return b;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
