#include "pixels/rotate_bitmap.h"

#include "pixels/bitmap_ptr.h"
#include "pixels/quarter_turns.h"
#include "pixels/shear_rotation.h"

#include <cmath>
#include <cstring>
#include <new>

namespace pixels {
namespace {

// The library brings the angle into [0, 360) one turn at a time; past this
// size that takes longer than anyone waits, and the library may have it.
constexpr double kLargestAngle = 1e6;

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
    // A zero angle is the library's plain copy.
    return FreeImage_HasPixels(source) && FreeImage_GetImageType(source) == FIT_BITMAP &&
           (bpp == 8 || bpp == 24 || bpp == 32) && degrees != 0 && std::fabs(degrees) < kLargestAngle;
}

FIBITMAP* RotateBitmap(FIBITMAP* source, double degrees)
{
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
