#pragma once

#include <array>
#include <cstdint>

class TFreeBitmap;

// Facts about the image as it was last opened from a file. Only the open
// command writes them (all five) and clearing withdraws the histogram; every
// other command leaves them describing the file as opened.
extern std::array<std::uint32_t, 256> ImgHist;  // grey-level counts
extern bool ImgHistValid;
extern std::int32_t ImgBpp;
extern std::int32_t ImgResX;  // dots per inch, rounded half to even
extern std::int32_t ImgResY;

// Captures bit depth and both resolutions of `bitmap` into the facts; all
// three become 0 when it holds no image.
void GetImgInfo(const TFreeBitmap& bitmap);

// Dots per centimetre as whole dots per inch, halves to the even neighbour.
std::int32_t DotsPerInch(double dotsPerCentimetre);
