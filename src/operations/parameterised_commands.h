#pragma once

#include "document/document_window.h"

#include <FreeImage.h>

namespace operations {

// "Gamma变换": asks for the exponent x and maps every level v to
// 255·(v/255)^x. Cancel or x = 0 end it silently; text that is not a
// number, or whose reciprocal overflows, gets a warning. No status change.
void mniGammaCorrectClick(DocumentWindow& window);

// "任意角度旋转": asks for an angle in degrees (counter-clockwise positive)
// and turns the image by it, enlarging it to hold the turned picture.
// No status change: panel 1 keeps the size from before.
void mniRotateXClick(DocumentWindow& window);

// The three "图像缩放" items, which differ only in the filter.
enum class RescaleItem { mniRescaleBilinear, mniBiCubic, mniLanczos };

FREE_IMAGE_FILTER RescaleFilter(RescaleItem item);

// One side of a rescaled image: size × factor to the nearest integer,
// halves to even, the product in extended precision (10 × 0.35 → 3).
unsigned ScaledSize(unsigned size, double factor);

// "双线性插值" / "双立方插值" / "Lanczos插值": asks for a factor in (0, 10],
// rescales, shows the size in panel 1 and, on success only, says so.
void mniRescaleBilinearClick(DocumentWindow& window, RescaleItem item);

}  // namespace operations
