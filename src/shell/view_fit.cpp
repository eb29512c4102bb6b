#include "shell/view_fit.h"

#include "platform/extended_math.h"

#include <algorithm>

namespace {

// A side that the fit floors to nothing (a 4000 x 1 strip in a small window)
// still gets a pixel: every image the window holds shows.
int AtLeastOnePixel(long double side)
{
    return std::max(1, int(platform::FloorExtended(side)));
}

}  // namespace

ViewFit FitImage(int w, int h, int cw, int ch)
{
    ViewFit fit;
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return fit;
    const double ri = static_cast<double>(static_cast<long double>(w) / h);
    const double rc = static_cast<double>(static_cast<long double>(cw) / ch);
    if (ri > rc) {
        const int height = AtLeastOnePixel(static_cast<long double>(cw) / ri);
        const int y0 = (ch - height) / 2;
        fit.image = QRect(0, y0, cw, height);
        fit.strips = {QRect(0, 0, cw, y0), QRect(0, y0 + height, cw, ch - y0 - height)};
    } else {
        const int width = AtLeastOnePixel(static_cast<long double>(ch) * ri);
        const int x0 = (cw - width) / 2;
        fit.image = QRect(x0, 0, width, ch);
        fit.strips = {QRect(0, 0, x0, ch), QRect(x0 + width, 0, cw - x0 - width, ch)};
    }
    return fit;
}
