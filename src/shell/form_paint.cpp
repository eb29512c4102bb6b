#include "shell/form_paint.h"

#include "document/free_win_bitmap.h"
#include "shell/view_fit.h"

#include <QPainter>

QRect FormPaint(QPainter& painter, TFreeWinBitmap& bitmap, const QSize& client)
{
    if (!bitmap.IsValid()) {
        painter.fillRect(QRect(QPoint(0, 0), client), kWindowColour);
        return {};
    }
    const ViewFit fit =
        FitImage(int(bitmap.GetWidth()), int(bitmap.GetHeight()), client.width(), client.height());
    // The strips first and whatever the image's share: a fit of no width or
    // height (a strip image in a small window) still owes every pixel a
    // colour, or the previous picture would stay on screen.
    for (const QRect& strip : fit.strips)
        if (!strip.isEmpty()) painter.fillRect(strip, kWindowColour);
    if (fit.image.isEmpty()) return {};
    // An image the library cannot convert for display is shown as window
    // colour rather than as whatever was on screen before.
    if (bitmap.Draw(painter, fit.image)) return fit.image;
    painter.fillRect(fit.image, kWindowColour);
    return {};
}
