/*
 * Defines the globals the information dialog reads and fills bit depth and resolutions from a
 * bitmap into them.
 */
#include "document/common.h"

#include "document/free_bitmap.h"
#include "platform/extended_math.h"

std::array<std::uint32_t, 256> ImgHist{};
bool ImgHistValid = false;
std::int32_t ImgBpp = 0;
std::int32_t ImgResX = 0;
std::int32_t ImgResY = 0;

std::int32_t DotsPerInch(double dotsPerCentimetre)
{
    // For 28.35 dots per centimetre, 28.35 × 2.54 ≈ 72.01, stored as 72.
    return static_cast<std::int32_t>(platform::RoundHalfEven(dotsPerCentimetre * 2.54));
}

void GetImgInfo(const TFreeBitmap& bitmap)
{
    ImgBpp = static_cast<std::int32_t>(bitmap.GetBitsPerPixel());
    ImgResX = DotsPerInch(bitmap.GetHorizontalResolution());
    ImgResY = DotsPerInch(bitmap.GetVerticalResolution());
}
