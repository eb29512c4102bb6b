#include "pixels/rotate_bitmap.h"

#include "pixels/bitmap_ptr.h"
#include "pixels/quarter_turns.h"
#include "pixels/shear_rotation.h"

#include <cmath>
#include <cstring>
#include <new>

namespace pixels {
namespace {

// The angle without its whole turns, but for one when it is a whole number
// of them: the library copies the image for 0 alone and turns (or refuses)
// any other multiple of 360. It takes the turns off one at a time: around
// 1e15 degrees that takes hours, from about 1e17 on (and for infinity) it
// never ends. fmod takes them off at once and exactly, and so does each of
// the library's steps while the angle is below 2^56 (360 is a multiple of
// its spacing there): the rest is the library's to the last bit wherever
// the library finishes. An infinite angle leaves nan, which the library
// turns into a 1×1 image as it does nan itself.
double WithoutWholeTurns(double degrees)
{
    if (std::fabs(degrees) < 360) return degrees;
    const double rest = std::fmod(degrees, 360.0);
    return rest == 0 ? std::copysign(360.0, degrees) : rest;
}

// The library's order: an exact quarter turn when the angle is nearer to one,
// then three shears by what is left of it (which may be anything in
// (-45, 45], or just under 360 for tiny negative angles).
FIBITMAP* RotateAny(FIBITMAP* source, double degrees)
{
    while (degrees >= 360) degrees -= 360;
    while (degrees < 0) degrees += 360;
    BitmapPtr turned;
    if (degrees > 45 && degrees <= 135) {
        turned.reset(QuarterTurn(source, 1));
        degrees -= 90;
    } else if (degrees > 135 && degrees <= 225) {
        turned.reset(QuarterTurn(source, 2));
        degrees -= 180;
    } else if (degrees > 225 && degrees <= 315) {
        turned.reset(QuarterTurn(source, 3));
        degrees -= 270;
    } else if (degrees == 0) {
        return FreeImage_Clone(source);
    } else {
        return ShearRotate(source, degrees);
    }
    if (!turned) return nullptr;
    if (degrees == 0) return turned.release();
    return ShearRotate(turned.get(), degrees);
}

}  // namespace

bool RotatesItself(FIBITMAP* source, double degrees)
{
    const unsigned bpp = FreeImage_GetBPP(source);
    const double turn = WithoutWholeTurns(degrees);
    // A zero angle is the library's plain copy, nan its 1×1 image.
    return FreeImage_HasPixels(source) && FreeImage_GetImageType(source) == FIT_BITMAP &&
           (bpp == 8 || bpp == 24 || bpp == 32) && turn != 0 && !std::isnan(turn);
}

FIBITMAP* RotateBitmap(FIBITMAP* source, double degrees)
{
    degrees = WithoutWholeTurns(degrees);
    if (!RotatesItself(source, degrees)) return FreeImage_Rotate(source, degrees, nullptr);
    const unsigned bpp = FreeImage_GetBPP(source);
    // Bitmaps are stored bottom-up, so the library turns the other way round.
    FIBITMAP* target = nullptr;
    try {
        target = RotateAny(source, -degrees);
    } catch (const std::bad_alloc&) {
        // No memory for the rows' scratch space: no result, as from the library.
        return nullptr;
    }
    if (!target) return nullptr;
    if (bpp == 8) {
        std::memcpy(FreeImage_GetPalette(target), FreeImage_GetPalette(source), 256 * sizeof(RGBQUAD));
        FreeImage_SetTransparencyTable(target, FreeImage_GetTransparencyTable(source),
                                       int(FreeImage_GetTransparencyCount(source)));
        RGBQUAD background;
        if (FreeImage_GetBackgroundColor(source, &background))
            FreeImage_SetBackgroundColor(target, &background);
    }
    FreeImage_CloneMetadata(target, source);
    return target;
}

}  // namespace pixels
