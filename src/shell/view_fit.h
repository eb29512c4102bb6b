#pragma once

#include <QRect>

#include <array>

// Where the image goes in a client area: the largest size that fits without
// changing the aspect ratio, centred along the axis with room to spare, and
// the two strips beside it that the window colour fills (either may be empty).
struct ViewFit {
    QRect image;
    std::array<QRect, 2> strips;  // left/right or above/below
};

// Ratios are divided in extended precision and stored as doubles; the
// quotient cw / ri or the product ch * ri is formed in extended precision
// from that double and floored. So 400 x 300 in 800 x 600 gives 799 x 600:
// the double nearest 4/3 lies just below it. A side that floors to 0 gets
// one pixel, so a thin image still shows. A client area without width or
// height gives an empty fit.
ViewFit FitImage(int imageWidth, int imageHeight, int clientWidth, int clientHeight);
