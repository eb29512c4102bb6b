// Pixels in memory of our own, adopted by a bitmap: they live as long as
// the bitmap and go with it.
#include "pixels/adopted_pixels.h"
#include "pixels/bitmap_ptr.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

namespace {

// Whether the pages at `address` are still mapped in this process.
bool Mapped(void* address, std::size_t size)
{
    return msync(address, size, MS_ASYNC) == 0 || errno != ENOMEM;
}

TEST(AdoptedPixels, GoWithTheirBitmapAndNoSooner)
{
    constexpr int kWidth = 1500, kHeight = 1000, kPitch = kWidth * 3;
    constexpr std::size_t kBytes = std::size_t(kPitch) * kHeight;
    pixels::PixelMemory memory(kBytes);
    ASSERT_TRUE(memory);
    ASSERT_EQ(memory.size(), kBytes);
    std::byte* const bits = memory.data();
    std::memset(bits, 0x5A, kBytes);
    pixels::BitmapPtr dib(FreeImage_ConvertFromRawBitsEx(
        FALSE, reinterpret_cast<BYTE*>(bits), FIT_BITMAP, kWidth, kHeight, kPitch, 24, FI_RGBA_RED_MASK,
        FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE));
    ASSERT_TRUE(dib);
    EXPECT_FALSE(pixels::HasAdoptedPixels(dib.get()));
    pixels::AdoptPixels(dib.get(), std::move(memory));
    EXPECT_FALSE(memory);
    EXPECT_TRUE(pixels::HasAdoptedPixels(dib.get()));
    ASSERT_EQ(reinterpret_cast<std::byte*>(FreeImage_GetBits(dib.get())), bits);
    EXPECT_TRUE(Mapped(bits, kBytes));

    // Another bitmap going does not take them.
    pixels::BitmapPtr(FreeImage_Allocate(8, 8, 24)).reset();
    EXPECT_TRUE(Mapped(bits, kBytes));
    EXPECT_EQ(FreeImage_GetScanLine(dib.get(), kHeight - 1)[kPitch - 1], 0x5A);

    dib.reset();
    EXPECT_FALSE(Mapped(bits, kBytes));
}

TEST(AdoptedPixels, MemoryMovesWithItsOwner)
{
    pixels::PixelMemory first(4096 * 3);
    ASSERT_TRUE(first);
    std::byte* const data = first.data();
    pixels::PixelMemory second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.data(), data);
    pixels::PixelMemory third;
    third = std::move(second);
    EXPECT_EQ(third.data(), data);
    EXPECT_TRUE(Mapped(data, 4096 * 3));
    third = pixels::PixelMemory();
    EXPECT_FALSE(Mapped(data, 4096 * 3));
    EXPECT_FALSE(pixels::PixelMemory(0));
}

}  // namespace
