/*
 * Tests that WriterRejects agrees with a table of per-format limits, both as a plain lookup and
 * against the library's real writers. Each Case pairs a format with a Shape (pixel type, bits per
 * pixel, size, CMYK mark) and the expected verdict. InputOf turns a Shape into the WriterInput the
 * function takes, and Make turns it into a real bitmap for a save attempt. JPEG-XR stays out of
 * the shared table and is checked through an external probe command instead.
 */
#include "document/writer_limits.h"

#include "pixels/bitmap_ptr.h"
#include "document/freeimage_library.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <vector>

namespace {

using document::WriterInput;
using document::WriterRejects;

struct Shape {
    FREE_IMAGE_TYPE type;
    unsigned bpp;
    unsigned width;
    unsigned height;
    bool cmyk = false;
};

WriterInput InputOf(const Shape& s)
{
    return {s.type, s.bpp, s.width, s.height, s.cmyk};
}

struct Case {
    FREE_IMAGE_FORMAT fif;
    Shape shape;
    bool rejected;
};

// Each limit at and around its edges.
const std::vector<Case>& Cases()
{
    // The table is built once and shared by both table-driven tests, so a new row is checked
    // against WriterRejects and against the actual writer at the same time.
    static const std::vector<Case> cases = {
        {FIF_ICO, {FIT_BITMAP, 32, 15, 15}, true},
        {FIF_ICO, {FIT_BITMAP, 32, 16, 16}, false},
        {FIF_ICO, {FIT_BITMAP, 8, 256, 256}, false},
        {FIF_ICO, {FIT_BITMAP, 8, 257, 257}, true},
        {FIF_ICO, {FIT_BITMAP, 24, 16, 17}, true},
        {FIF_ICO, {FIT_BITMAP, 1, 48, 32}, true},
        {FIF_ICO, {FIT_BITMAP, 4, 7, 5}, true},
        {FIF_ICO, {FIT_BITMAP, 16, 32, 32}, false},
        {FIF_JPEG, {FIT_BITMAP, 32, 20, 20}, true},
        {FIF_JPEG, {FIT_BITMAP, 32, 20, 20, true}, false},
        {FIF_JPEG, {FIT_BITMAP, 24, 20, 20}, false},
        {FIF_JPEG, {FIT_BITMAP, 8, 3, 3}, false},
        {FIF_J2K, {FIT_BITMAP, 24, 31, 32}, true},
        {FIF_J2K, {FIT_BITMAP, 24, 32, 31}, true},
        {FIF_J2K, {FIT_BITMAP, 24, 32, 32}, false},
        {FIF_J2K, {FIT_RGB16, 48, 31, 100}, true},
        {FIF_J2K, {FIT_UINT16, 16, 40, 33}, false},
        {FIF_JP2, {FIT_BITMAP, 8, 1000, 31}, true},
        {FIF_JP2, {FIT_RGBA16, 64, 32, 32}, false},
        {FIF_JP2, {FIT_BITMAP, 32, 64, 64}, false},
        // Other formats have no limits of this kind.
        {FIF_PNG, {FIT_BITMAP, 32, 1, 1}, false},
        {FIF_BMP, {FIT_BITMAP, 32, 7, 5}, false},
        {FIF_TIFF, {FIT_BITMAP, 32, 3000, 1}, false},
    };
    return cases;
}

TEST(WriterRejects, KnowsTheLimitsOfEachWriter)
{
    for (const Case& c : Cases())
        EXPECT_EQ(WriterRejects(c.fif, InputOf(c.shape)), c.rejected)
            << "format " << c.fif << " type " << c.shape.type << " bpp " << c.shape.bpp << " "
            << c.shape.width << "x" << c.shape.height << (c.shape.cmyk ? " CMYK" : "");
}

// JPEG-XR is refused only while the library's writer fails; when this test
// fails, the writer works and its refusal in WriterRejects can go.
TEST(WriterRejects, JpegXrIsRefusedWhileItsWriterFails)
{
    // Runs the probe command named by a build-time macro; it must end normally, and an exit status
    // of 0 is what keeps the JPEG-XR refusal below expected.
    const int status = std::system(DIPBENCH_JXR_WRITER_PROBE);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the JPEG-XR writer works now: drop its refusal";

    for (const Shape& s : {Shape{FIT_BITMAP, 24, 64, 64}, Shape{FIT_BITMAP, 8, 1, 1},
                           Shape{FIT_RGBA16, 64, 100, 100}, Shape{FIT_FLOAT, 32, 16, 16}})
        EXPECT_TRUE(WriterRejects(FIF_JXR, InputOf(s))) << s.type << " " << s.bpp;
}

pixels::BitmapPtr Make(const Shape& s)
{
    // A null result fails the ASSERT in the caller, so a shape the library cannot allocate shows
    // up as a test failure rather than a crash.
    pixels::BitmapPtr dib(FreeImage_AllocateT(s.type, int(s.width), int(s.height), int(s.bpp)));
    // Only the flag in the bitmap's profile marks CMYK; the pixel layout is the same as for the
    // unmarked shape.
    if (dib && s.cmyk) FreeImage_GetICCProfile(dib.get())->flags |= FIICC_COLOR_IS_CMYK;
    if (dib && s.type == FIT_BITMAP && s.bpp == 32) {
        // Opaque, so that nothing but the CMYK mark decides for JPEG.
        BYTE* bits = FreeImage_GetBits(dib.get());
        // Pitch times height covers every byte of every row, padding included, so the alpha byte
        // of each 32-bit pixel is 255.
        for (unsigned i = 0; i < FreeImage_GetPitch(dib.get()) * s.height; ++i) bits[i] = 0xFF;
    }
    return dib;
}

// The table is the library's own behaviour: every writer fails exactly where
// it says. (JPEG-XR cannot be tried here; see the writer probe test.)
TEST(WriterRejects, AgreesWithTheLibrarysWriters)
{
    document::EnsureFreeImage();
    for (const Case& c : Cases()) {
        pixels::BitmapPtr dib = Make(c.shape);
        ASSERT_TRUE(dib);
        FIMEMORY* memory = FreeImage_OpenMemory();
        // Saving to memory tries the writer without touching the disk; a FALSE result is the
        // rejection being compared, and the memory is closed at once because only success matters.
        const bool written = FreeImage_SaveToMemory(c.fif, dib.get(), memory, 0) != FALSE;
        FreeImage_CloseMemory(memory);
        EXPECT_EQ(written, !c.rejected)
            << "format " << c.fif << " type " << c.shape.type << " bpp " << c.shape.bpp << " "
            << c.shape.width << "x" << c.shape.height << (c.shape.cmyk ? " CMYK" : "");
    }
}

}  // namespace
