/*
 * Tests isolation::JpegStreamFor, which either declines a bitmap and save flag or returns a
 * JpegStream holding the size, component count, densities and the markers to write. It also tests
 * the header that carries such a stream: SerializeJpegStream turns it into bytes, and
 * ReadJpegStream reads them back from a descriptor. Eligibility cases pair an image builder and a
 * flag with whether the image should be taken. The marker test checks where markers are cut and
 * what prefixes they carry. The header tests check that a stream arrives unchanged, and that
 * out-of-range fields, truncated bytes and a changed first byte are refused.
 */
#include "isolation/jpeg_stream.h"
#include "isolation/jpeg_stream_for.h"

#include "support/metadata_tags.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Which saves the lean JPEG writer takes, and the header that carries them
// there. That its files are the library's is shown in jpeg_writer_test.cpp.
namespace {

using pixels::BitmapPtr;

// The uint8_t casts wrap the channels, so x*31 at x = 9 gives 279 − 256 = 23, and neighbouring
// pixels differ.
BitmapPtr Colour(unsigned width = 8, unsigned height = 6)
{
    return test_support::MakeColour(width, height, 24, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x * 31), std::uint8_t(y * 17), std::uint8_t(x ^ y));
    });
}

BitmapPtr Grey()
{
    // At 8 × 6 the largest value is 7*9+5 = 68, so there is no wrap.
    return test_support::MakeGrey8(8, 6, [](unsigned x, unsigned y) { return std::uint8_t(x * 9 + y); });
}

struct Eligibility {
    const char* name;
    std::function<BitmapPtr()> make;
    int flag;
    // Whether JpegStreamFor is expected to return a value for this image and flag.
    bool taken;
};

void PrintTo(const Eligibility& e, std::ostream* out)
{
    *out << e.name;
}

class JpegStreamFor : public ::testing::TestWithParam<Eligibility> {};

// The lean writer takes only what it writes as the library does; the rest
// stays with the library's own writer in the helper.
TEST_P(JpegStreamFor, TakesOnlyWhatItWritesAsTheLibraryDoes)
{
    const BitmapPtr dib = GetParam().make();
    ASSERT_TRUE(dib);
    // Only presence is compared here; the stream's contents are checked by the marker test.
    EXPECT_EQ(isolation::JpegStreamFor(dib.get(), GetParam().flag).has_value(), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegStreamFor,
    ::testing::Values(
        Eligibility{"Colour", [] { return Colour(); }, 0, true}, Eligibility{"Grey", Grey, 0, true},
        Eligibility{"ColourWithAnotherFlag", [] { return Colour(); }, JPEG_QUALITYBAD, false},
        Eligibility{"ColourProgressive", [] { return Colour(); }, JPEG_PROGRESSIVE, false},
        Eligibility{
            "PaletteOfColours",
            [] { return test_support::MakePalette(8, 6, 8, [](unsigned x, unsigned) { return x; }); }, 0,
            false},
        Eligibility{"GreyReversed",
                    [] {
                        BitmapPtr dib = Grey();
                        RGBQUAD* palette = FreeImage_GetPalette(dib.get());
                        // Rewrites all 256 entries so that index i shows grey 255 − i; this case
                        // expects a refusal.
                        for (int i = 0; i < 256; ++i)
                            palette[i] = {BYTE(255 - i), BYTE(255 - i), BYTE(255 - i), 0};
                        return dib;
                    },
                    0, false},
        Eligibility{"ThirtyTwoBits",
                    [] {
                        return test_support::MakeColour(
                            4, 4, 32, [](unsigned, unsigned) { return test_support::Rgb(1, 2, 3, 4); });
                    },
                    0, false},
        Eligibility{"WithThumbnail",
                    [] {
                        BitmapPtr dib = Colour();
                        FreeImage_SetThumbnail(dib.get(), Colour(2, 2).get());
                        return dib;
                    },
                    0, false},
        Eligibility{"WithIptc",
                    [] {
                        BitmapPtr dib = Colour();
                        // Length 5 counts the zero after "news".
                        test_support::SetTag(dib.get(), FIMD_IPTC, "Headline", FIDT_ASCII, "news", 5);
                        return dib;
                    },
                    0, false},
        Eligibility{"CommentWithoutEnd",
                    [] {
                        BitmapPtr dib = Colour();
                        // Three bytes with no terminating zero, given as FIDT_BYTE; this case
                        // expects a refusal.
                        test_support::SetTag(dib.get(), FIMD_COMMENTS, "Comment", FIDT_BYTE, "abc", 3);
                        return dib;
                    },
                    0, false},
        Eligibility{"ExifTooShortToTell",
                    [] {
                        BitmapPtr dib = Colour();
                        // The four bytes "Exif" with nothing after them are declined, whereas the
                        // eight-byte value in the marker test is taken.
                        test_support::SetTag(dib.get(), FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE, "Exif", 4);
                        return dib;
                    },
                    0, false},
        Eligibility{"OtherMetadataOnly",
                    [] {
                        BitmapPtr dib = Colour();
                        const WORD orientation = 6;
                        // A tag in the main Exif model alone does not stop the lean writer.
                        test_support::SetTag(dib.get(), FIMD_EXIF_MAIN, "Orientation", FIDT_SHORT,
                                             &orientation, 2);
                        return dib;
                    },
                    0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The markers are the library's writer's, cut where it cuts them; its
// resolution goes to dots per inch with its rounding.
TEST(JpegStreamForMarkers, AreCutAsTheLibrarysWriterCutsThem)
{
    BitmapPtr dib = Colour();
    // 2835 and 3937 dots per metre come to 72.009 and 99.9998 dots per inch, which round to 72 and
    // 100.
    FreeImage_SetDotsPerMeterX(dib.get(), 2835);
    FreeImage_SetDotsPerMeterY(dib.get(), 3937);
    // 65534 characters plus a terminating zero; the zero is not written, and the text splits into
    // 65533 + 1.
    const std::string comment(65534, 'c');
    test_support::SetTag(dib.get(), FIMD_COMMENTS, "Comment", FIDT_ASCII, comment.c_str(),
                         DWORD(comment.size() + 1));
    std::vector<BYTE> profile(65519, 7);
    // 65519 bytes plus the 14-byte header "ICC_PROFILE\0", sequence and count make 65533, one full
    // marker.
    FreeImage_CreateICCProfile(dib.get(), profile.data(), long(profile.size()));
    const std::string xmp = "<x:xmpmeta/>";
    // The size excludes the terminating zero, so the packet is 12 bytes.
    test_support::SetTag(dib.get(), FIMD_XMP, "XMLPacket", FIDT_ASCII, xmp.c_str(), DWORD(xmp.size()));
    // An explicit length is needed because the literal contains zero bytes.
    const std::string exif("Exif\0\0MM", 8);
    test_support::SetTag(dib.get(), FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE, exif.data(),
                         DWORD(exif.size()));

    const auto stream = isolation::JpegStreamFor(dib.get(), 0);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->width, 8u);
    EXPECT_EQ(stream->height, 6u);
    EXPECT_EQ(stream->components, 3u);
    EXPECT_EQ(stream->xDensity, 72);
    EXPECT_EQ(stream->yDensity, 100);
    std::vector<std::pair<int, std::size_t>> shape;
    // Pairs of code and size also check the order of the markers.
    for (const auto& marker : stream->markers) shape.emplace_back(marker.code, marker.data.size());
    // Comment in two; the profile of exactly one piece, numbered 1 of 2 as
    // the writer numbers it; XMP and Exif behind their signatures.
    const std::vector<std::pair<int, std::size_t>> expected = {
        {0xfe, 65533}, {0xfe, 1}, {0xe2, 65519 + 14}, {0xe1, 29 + xmp.size()}, {0xe1, exif.size()}};
    EXPECT_EQ(shape, expected);
    const auto& icc = stream->markers[2].data;
    EXPECT_EQ(std::memcmp(icc.data(), "ICC_PROFILE\0\1\2", 14), 0);
    // 32 bytes covers the 29-byte namespace and the first three bytes of the packet.
    EXPECT_EQ(std::memcmp(stream->markers[3].data.data(), "http://ns.adobe.com/xap/1.0/\0<x:", 32), 0);
}

std::string Bytes(const std::vector<std::byte>& bytes)
{
    // A string can be cut with substr and changed byte by byte for the refusal cases.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads `bytes` from a descriptor that ends after them.
std::optional<isolation::JpegStream> ReadFrom(const std::string& bytes)
{
    // An in-memory file whose end is the end of the given bytes, so a truncated header meets end
    // of file.
    const int fd = memfd_create("jpeg-stream-test", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // Rewinds after writing, so ReadJpegStream starts at the first byte.
    lseek(fd, 0, SEEK_SET);
    auto stream = isolation::ReadJpegStream(fd);
    close(fd);
    return stream;
}

isolation::JpegStream Sample()
{
    isolation::JpegStream stream;
    stream.width = 640;
    stream.height = 480;
    stream.components = 3;
    stream.xDensity = 300;
    // 65535 is the largest value 16 bits hold.
    stream.yDensity = 65535;
    stream.markers = {{0xfe, std::vector<std::byte>(3, std::byte{'a'})},
                      {0xe2, std::vector<std::byte>(65533, std::byte{9})}};
    return stream;
}

TEST(JpegStreamHeader, ArrivesAsSent)
{
    const isolation::JpegStream sent = Sample();
    const auto got = ReadFrom(Bytes(isolation::SerializeJpegStream(sent)));
    ASSERT_TRUE(got);
    // Needs JpegStream's operator==, so every field, including each marker's code and bytes, must
    // match.
    EXPECT_EQ(*got, sent);
}

// Out-of-bounds sizes are refused before anything is allocated for them,
// and a header cut anywhere is refused.
TEST(JpegStreamHeader, RefusesWhatNoSaveSends)
{
    // Each lambda breaks one field: zero width, a side one past kJpegMaxSide, two components, an
    // empty marker, a 65534-byte marker, or a code above one byte.
    const std::vector<std::function<void(isolation::JpegStream&)>> spoil = {
        [](auto& s) { s.width = 0; },
        [](auto& s) { s.height = isolation::kJpegMaxSide + 1; },
        [](auto& s) { s.components = 2; },
        [](auto& s) { s.markers[0].data.clear(); },
        [](auto& s) { s.markers[1].data.push_back(std::byte{0}); },
        [](auto& s) { s.markers[0].code = 0x1fe; },
    };
    for (std::size_t i = 0; i < spoil.size(); ++i) {
        // A fresh Sample for each case, so only one field is wrong at a time.
        isolation::JpegStream stream = Sample();
        spoil[i](stream);
        EXPECT_FALSE(ReadFrom(Bytes(isolation::SerializeJpegStream(stream)))) << "case " << i;
    }
    const std::string whole = Bytes(isolation::SerializeJpegStream(Sample()));
    // Cuts at empty, inside the header, and one byte short of the whole must all be refused.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(24), whole.size() - 1})
        EXPECT_FALSE(ReadFrom(whole.substr(0, cut))) << "cut at " << cut;
    std::string wrongMagic = whole;
    // Flipping the low bit of the first byte must also cause a refusal.
    wrongMagic[0] ^= 1;
    EXPECT_FALSE(ReadFrom(wrongMagic));
}

}  // namespace
