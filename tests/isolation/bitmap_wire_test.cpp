// The result stream the helper leaves in its output file: read back whole it
// gives the same bitmap; cut short anywhere (in the small fields or in the
// pixel block copied straight from the file) it is refused.
#include "support/bitmap_compare.h"
#include "isolation/bitmap_wire.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using test_support::MakeColour;
using test_support::Rgb;

struct MemoryFile {
    MemoryFile() : fd(memfd_create("wire-test", MFD_CLOEXEC)) {}
    ~MemoryFile() { close(fd); }
    off_t size() const
    {
        struct stat info {};
        fstat(fd, &info);
        return info.st_size;
    }
    int fd;
};

constexpr std::uint64_t kBound = 1 << 20;

pixels::BitmapPtr Sample()
{
    return MakeColour(41, 29, 24, [](unsigned x, unsigned y) { return Rgb(x * 6, y * 8, (x ^ y) * 5); });
}

TEST(BitmapWire, ReadsBackWhatWasWritten)
{
    const pixels::BitmapPtr original = Sample();
    MemoryFile file;
    ASSERT_TRUE(isolation::WriteBitmap(file.fd, original.get()));
    const pixels::BitmapPtr copy = isolation::ReadBitmap(file.fd, kBound);
    ASSERT_TRUE(copy);
    test_support::ExpectSameBitmap(original.get(), copy.get());
}

// Read pixels stay in memory of ours unless a line's padding holds
// something: then they go into the library's memory, whose copies keep it
// (its copies of pixels kept elsewhere copy the lines' pixels alone).
TEST(BitmapWire, PaddingIsKeptThroughTheBitmapsCopiesToo)
{
    for (const bool padded : {false, true}) {
        SCOPED_TRACE(padded ? "something in the padding" : "zeros in the padding");
        const pixels::BitmapPtr original = Sample();
        const unsigned line = FreeImage_GetLine(original.get());
        const unsigned pitch = FreeImage_GetPitch(original.get());
        ASSERT_LT(line, pitch);
        if (padded)
            for (unsigned y = 0; y < FreeImage_GetHeight(original.get()); ++y)
                FreeImage_GetScanLine(original.get(), int(y))[pitch - 1] = BYTE(0x80 | y);
        MemoryFile file;
        ASSERT_TRUE(isolation::WriteBitmap(file.fd, original.get()));
        const pixels::BitmapPtr copy = isolation::ReadBitmap(file.fd, kBound);
        ASSERT_TRUE(copy);
        EXPECT_EQ(pixels::HasAdoptedPixels(copy.get()), !padded);
        const pixels::BitmapPtr copyOfCopy(FreeImage_Clone(copy.get()));
        for (FIBITMAP* dib : {copy.get(), copyOfCopy.get()})
            EXPECT_EQ(std::memcmp(FreeImage_GetBits(dib), FreeImage_GetBits(original.get()),
                                  std::size_t(pitch) * FreeImage_GetHeight(original.get())),
                      0);
    }
}

TEST(BitmapWire, RefusesTruncatedStreams)
{
    const pixels::BitmapPtr original = Sample();
    MemoryFile written;
    ASSERT_TRUE(isolation::WriteBitmap(written.fd, original.get()));
    const off_t full = written.size();
    const off_t pixels = off_t(FreeImage_GetPitch(original.get()) * FreeImage_GetHeight(original.get()));
    // Inside the header, just before the pixel block, inside it, and one byte short of the end.
    const off_t cuts[] = {0, 6, full - pixels - 8, full - pixels / 2, full - 1};
    for (const off_t cut : cuts) {
        SCOPED_TRACE(cut);
        MemoryFile file;
        ASSERT_TRUE(isolation::WriteBitmap(file.fd, original.get()));
        ASSERT_EQ(ftruncate(file.fd, cut), 0);
        EXPECT_FALSE(isolation::ReadBitmap(file.fd, kBound));
    }
}

// Room made ahead in the file: cut where the stream ends unless its length
// is kept for the reader, who then reads that much; the room without the
// length, or a length beyond the file, is refused.
TEST(BitmapWire, RoomMadeAheadIsCutOrKeptWithTheStreamsLength)
{
    constexpr off_t kRoom = 1 << 18;
    const pixels::BitmapPtr original = Sample();
    {
        MemoryFile cut;
        ASSERT_EQ(ftruncate(cut.fd, kRoom), 0);
        ASSERT_TRUE(isolation::WriteBitmap(cut.fd, original.get()));
        EXPECT_LT(cut.size(), kRoom);
        const pixels::BitmapPtr copy = isolation::ReadBitmap(cut.fd, kBound);
        ASSERT_TRUE(copy);
        test_support::ExpectSameBitmap(original.get(), copy.get());
    }
    MemoryFile kept;
    ASSERT_EQ(ftruncate(kept.fd, kRoom), 0);
    std::uint64_t length = 0;
    ASSERT_TRUE(isolation::WriteBitmap(kept.fd, original.get(), false, &length));
    EXPECT_EQ(kept.size(), kRoom);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, std::uint64_t(kRoom));
    EXPECT_FALSE(isolation::ReadBitmap(kept.fd, kBound));
    EXPECT_FALSE(isolation::ReadBitmap(kept.fd, kBound, {}, {}, length - 1));
    EXPECT_FALSE(isolation::ReadBitmap(kept.fd, kBound, {}, {}, std::uint64_t(kRoom) + 1));
    const pixels::BitmapPtr copy = isolation::ReadBitmap(kept.fd, kBound, {}, {}, length);
    ASSERT_TRUE(copy);
    test_support::ExpectSameBitmap(original.get(), copy.get());
}

TEST(BitmapWire, LargeCopiesGiveTheCallerItsTurnAndStopWhenTold)
{
    // 18 MB of pixels: more than one piece of the copy.
    const pixels::BitmapPtr original =
        MakeColour(3000, 2000, 24, [](unsigned x, unsigned y) { return Rgb(x, y, x ^ y); });
    for (const bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        MemoryFile file;
        ASSERT_TRUE(isolation::WriteBitmap(file.fd, original.get()));
        int turns = 0;
        const pixels::BitmapPtr copy = isolation::ReadBitmap(file.fd, std::uint64_t(1) << 30, [&] {
            ++turns;
            return goOn;
        });
        EXPECT_GE(turns, 1);
        ASSERT_EQ(copy != nullptr, goOn);
        if (copy) test_support::ExpectSameBitmap(original.get(), copy.get());
    }
}

// The helper may still be running while its result is read: what the file
// holds once the check is done (here, in the middle of the pixel copy)
// changes nothing of the palette and metadata that were checked.
TEST(BitmapWire, AFileChangedAfterTheCheckChangesNothingChecked)
{
    // 4.4 MB of pixels: more than one piece of the copy.
    const pixels::BitmapPtr original =
        test_support::MakePalette(2100, 2100, 8, [](unsigned x, unsigned y) { return (x + y) & 0xFF; });
    RGBQUAD* palette = FreeImage_GetPalette(original.get());
    for (unsigned i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(255 - i), 7, 0};
    ASSERT_TRUE(FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, original.get(), "Comment", "as checked"));
    MemoryFile file;
    ASSERT_TRUE(isolation::WriteBitmap(file.fd, original.get()));
    std::string stream(std::size_t(file.size()), '\0');
    ASSERT_EQ(pread(file.fd, stream.data(), stream.size(), 0), file.size());
    const std::size_t paletteAt =
        stream.find(std::string(reinterpret_cast<const char*>(palette), 256 * sizeof(RGBQUAD)));
    const std::size_t commentAt = stream.find("as checked");
    ASSERT_NE(paletteAt, std::string::npos);
    ASSERT_NE(commentAt, std::string::npos);

    int turns = 0;
    const pixels::BitmapPtr copy = isolation::ReadBitmap(file.fd, std::uint64_t(1) << 30, [&] {
        ++turns;
        const std::string zeros(256 * sizeof(RGBQUAD), '\0');
        return pwrite(file.fd, zeros.data(), zeros.size(), off_t(paletteAt)) == off_t(zeros.size()) &&
               pwrite(file.fd, "as changed", 10, off_t(commentAt)) == 10;
    });
    ASSERT_EQ(turns, 1);
    ASSERT_TRUE(copy);
    test_support::ExpectSameBitmap(original.get(), copy.get());
    FITAG* comment = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, copy.get(), "Comment", &comment));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(comment)), "as checked");
}

TEST(BitmapWire, ImagesOverTheBoundAreRefused)
{
    const pixels::BitmapPtr original = Sample();  // 41 x 29 x 24 bits: 3 596 bytes of pixels
    const std::uint64_t bytes = FreeImage_GetPitch(original.get()) * FreeImage_GetHeight(original.get());
    for (const std::uint64_t bound : {bytes - 1, bytes}) {
        SCOPED_TRACE(bound);
        MemoryFile file;
        ASSERT_TRUE(isolation::WriteBitmap(file.fd, original.get()));
        EXPECT_EQ(isolation::ReadBitmap(file.fd, bound) != nullptr, bound == bytes);
    }
}

}  // namespace
