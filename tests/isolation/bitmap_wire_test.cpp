// The result stream the helper leaves in its output file: read back whole it
// gives the same bitmap; cut short anywhere (in the small fields or in the
// pixel block copied straight from the file) it is refused.
#include "bitmap_compare.h"
#include "isolation/bitmap_wire.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::MakeColour;
using testsupport::Rgb;

struct MemoryFile {
    MemoryFile() : fd(memfd_create("wire-test", MFD_CLOEXEC)) {}
    ~MemoryFile() { close(fd); }
    off_t size() const
    {
        struct stat info{};
        fstat(fd, &info);
        return info.st_size;
    }
    int fd;
};

document::BitmapPtr sample()
{
    return MakeColour(41, 29, 24, [](unsigned x, unsigned y) { return Rgb(x * 6, y * 8, (x ^ y) * 5); });
}

TEST(BitmapWire, ReadsBackWhatWasWritten)
{
    const document::BitmapPtr original = sample();
    MemoryFile file;
    ASSERT_TRUE(isolation::WriteBitmap(file.fd, original.get()));
    const document::BitmapPtr copy = isolation::ReadBitmap(file.fd);
    ASSERT_TRUE(copy);
    isolationtest::ExpectSameBitmap(original.get(), copy.get());
}

TEST(BitmapWire, RefusesTruncatedStreams)
{
    const document::BitmapPtr original = sample();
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
        EXPECT_FALSE(isolation::ReadBitmap(file.fd));
    }
}

}  // namespace

namespace {

isolation::BitmapShape shapeOf(unsigned type, unsigned width, unsigned height, unsigned bpp, unsigned red = 0,
                              unsigned green = 0, unsigned blue = 0)
{
    return {type, width, height, bpp, red, green, blue};
}

TEST(BitmapWire, PixelsGoIntoAPreallocatedBitmapOnlyIfItFitsExactly)
{
    // 16-bit 5-6-5 against 5-5-5 differs in the masks alone.
    const document::BitmapPtr original(FreeImage_ConvertTo16Bits565(sample().get()));
    const isolation::BitmapShape exact = isolation::ShapeOf(original.get());
    const struct {
        const char* name;
        isolation::BitmapShape shape;
        bool used;
    } cases[] = {
        {"exact", exact, true},
        {"other masks", shapeOf(FIT_BITMAP, 41, 29, 16, FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK),
         false},
        {"other width", shapeOf(FIT_BITMAP, 40, 29, 16, exact.red, exact.green, exact.blue), false},
        {"other height", shapeOf(FIT_BITMAP, 41, 30, 16, exact.red, exact.green, exact.blue), false},
        {"other depth", shapeOf(FIT_BITMAP, 41, 29, 24), false},
        {"other type", shapeOf(FIT_UINT16, 41, 29, 16), false},
    };
    MemoryFile file;
    ASSERT_TRUE(isolation::WriteBitmap(file.fd, original.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document::BitmapPtr early = isolation::AllocateBitmap(c.shape, 1 << 20);
        ASSERT_TRUE(early);
        const FIBITMAP* earlyDib = early.get();
        const document::BitmapPtr copy = isolation::ReadBitmap(file.fd, std::move(early));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy.get() == earlyDib, c.used);
        isolationtest::ExpectSameBitmap(original.get(), copy.get());
    }
    // A stream without pixels never takes one.
    FIMEMORY* png = FreeImage_OpenMemory();
    ASSERT_TRUE(FreeImage_SaveToMemory(FIF_PNG, sample().get(), png));
    FreeImage_SeekMemory(png, 0, SEEK_SET);
    const document::BitmapPtr header(FreeImage_LoadFromMemory(FIF_PNG, png, FIF_LOAD_NOPIXELS));
    FreeImage_CloseMemory(png);
    ASSERT_TRUE(header);
    MemoryFile headerFile;
    ASSERT_TRUE(isolation::WriteBitmap(headerFile.fd, header.get()));
    document::BitmapPtr early = isolation::AllocateBitmap(shapeOf(FIT_BITMAP, 41, 29, 24), 1 << 20);
    const FIBITMAP* earlyDib = early.get();
    const document::BitmapPtr copy = isolation::ReadBitmap(headerFile.fd, std::move(early));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), earlyDib);
    EXPECT_FALSE(FreeImage_HasPixels(copy.get()));
}

TEST(BitmapWire, ShapesTravelAsOneMessageAndAreCheckedBeforeAllocating)
{
    const isolation::BitmapShape shape = shapeOf(FIT_BITMAP, 6000, 4000, 32, 0xFF0000, 0xFF00, 0xFF);
    MemoryFile file;
    ASSERT_TRUE(isolation::WriteShape(file.fd, shape));
    ASSERT_EQ(file.size(), off_t(isolation::kShapeMessageSize));
    std::byte message[isolation::kShapeMessageSize];
    ASSERT_EQ(pread(file.fd, message, sizeof message, 0), ssize_t(sizeof message));
    EXPECT_EQ(isolation::ParseShape(message, sizeof message), shape);
    EXPECT_FALSE(isolation::ParseShape(message, sizeof message - 1));
    message[0] = std::byte{'X'};
    EXPECT_FALSE(isolation::ParseShape(message, sizeof message));

    constexpr std::uint64_t limit = 1 << 20;  // 1 MiB of pixels
    const struct {
        const char* name;
        isolation::BitmapShape shape;
        bool allocated;
    } cases[] = {
        {"fits", shapeOf(FIT_BITMAP, 512, 512, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK), true},
        {"one row over the limit", shapeOf(FIT_BITMAP, 512, 513, 32), false},
        {"absurd", shapeOf(FIT_BITMAP, 0x7FFFFFFF, 0x7FFFFFFF, 32), false},
        {"beyond int", shapeOf(FIT_BITMAP, 0x80000000u, 1, 8), false},
        {"no width", shapeOf(FIT_BITMAP, 0, 10, 8), false},
        {"no depth", shapeOf(FIT_BITMAP, 10, 10, 0), false},
        {"too deep", shapeOf(FIT_BITMAP, 10, 10, 129), false},
        {"a depth the library lacks", shapeOf(FIT_BITMAP, 10, 10, 12), false},
        {"depth disagreeing with the type", shapeOf(FIT_UINT16, 10, 10, 8), false},
        {"unknown type", shapeOf(FIT_RGBAF + 1, 10, 10, 128), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const document::BitmapPtr dib = isolation::AllocateBitmap(c.shape, limit);
        ASSERT_EQ(dib != nullptr, c.allocated);
        if (dib) EXPECT_EQ(isolation::ShapeOf(dib.get()), c.shape);
    }
}

}  // namespace
