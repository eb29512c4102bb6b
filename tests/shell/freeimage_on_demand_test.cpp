// The image library through the program's trampolines: not loaded until a
// function of it is called, then loaded once whichever threads call first,
// and every argument arriving as the library's own function would take it.
// Linked as the program is, against the trampolines instead of the library.
#include "shell/freeimage_on_demand.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool LibraryLoaded()
{
    void* handle = dlopen(DIPBENCH_FREEIMAGE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// A 4 x 3 picture of 24-bit pixels in rows of 12 bytes, top row first.
const BYTE kRows[3][12] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
    {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52},
};

// Eleven arguments, five of them on the stack: made through the trampoline,
// the bitmap holds the rows bottom row first, as the library stores them.
bool RawBitsArrive()
{
    FIBITMAP* dib = FreeImage_ConvertFromRawBitsEx(TRUE, const_cast<BYTE*>(&kRows[0][0]), FIT_BITMAP, 4,
                                                   3, 12, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                   FI_RGBA_BLUE_MASK, TRUE);
    bool same = dib && FreeImage_GetWidth(dib) == 4 && FreeImage_GetHeight(dib) == 3 &&
                FreeImage_GetBPP(dib) == 24;
    for (int y = 0; same && y < 3; ++y)
        same = std::memcmp(FreeImage_GetScanLine(dib, y), kRows[2 - y], 12) == 0;
    FreeImage_Unload(dib);
    return same;
}

// First in this file: nothing before it calls the library.
TEST(FreeImageOnDemand, TheLibraryComesWithTheFirstCallFromWhicheverThreadsMakeIt)
{
    ASSERT_FALSE(LibraryLoaded()) << "loaded before any call";
    std::atomic<int> right{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&right] {
            FIBITMAP* dib = FreeImage_Allocate(7, 5, 24);
            if (dib && FreeImage_GetWidth(dib) == 7 && FreeImage_GetHeight(dib) == 5) ++right;
            FreeImage_Unload(dib);
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(right, 4);
    EXPECT_TRUE(LibraryLoaded());
    shell::LoadFreeImage();  // once loaded, nothing more to do
}

// The first call of a process takes the trampoline's slow way, which must
// hand on every argument register and the stack as they came: in a fresh
// process, the first call is one with arguments on the stack.
TEST(FreeImageOnDemand, TheFirstCallsArgumentsArriveWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = LibraryLoaded();
            std::exit(!before && RawBitsArrive() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Later calls jump straight on: floating-point and stack arguments arrive,
// and the results are the library's own function's.
TEST(FreeImageOnDemand, LaterCallsGiveTheLibrarysOwnResults)
{
    ASSERT_TRUE(RawBitsArrive());
    void* library = dlopen(DIPBENCH_FREEIMAGE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto ownRotate = reinterpret_cast<decltype(&FreeImage_Rotate)>(dlsym(library, "FreeImage_Rotate"));
    const auto ownGamma =
        reinterpret_cast<decltype(&FreeImage_AdjustGamma)>(dlsym(library, "FreeImage_AdjustGamma"));
    ASSERT_TRUE(ownRotate && ownGamma);
    FIBITMAP* source = FreeImage_ConvertFromRawBitsEx(TRUE, const_cast<BYTE*>(&kRows[0][0]), FIT_BITMAP, 4,
                                                      3, 12, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                      FI_RGBA_BLUE_MASK, TRUE);
    const RGBQUAD background{9, 8, 7, 0};
    FIBITMAP* ours = FreeImage_Rotate(source, 33.0, &background);
    FIBITMAP* theirs = ownRotate(source, 33.0, &background);
    ASSERT_TRUE(ours && theirs);
    ASSERT_EQ(FreeImage_GetWidth(ours), FreeImage_GetWidth(theirs));
    ASSERT_EQ(FreeImage_GetHeight(ours), FreeImage_GetHeight(theirs));
    EXPECT_TRUE(FreeImage_AdjustGamma(ours, 1.7));
    EXPECT_TRUE(ownGamma(theirs, 1.7));
    for (unsigned y = 0; y < FreeImage_GetHeight(ours); ++y)
        EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(ours, int(y)), FreeImage_GetScanLine(theirs, int(y)),
                              FreeImage_GetLine(ours)),
                  0)
            << "row " << y;
    FreeImage_Unload(ours);
    FreeImage_Unload(theirs);
    FreeImage_Unload(source);
    dlclose(library);
}

}  // namespace
