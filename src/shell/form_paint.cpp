#include "shell/form_paint.h"

#include "document/free_win_bitmap.h"
#include "shell/view_fit.h"

#include <QPainter>

void FormPaint(QPainter& painter, TFreeWinBitmap& bitmap, const QSize& client)
{
    if (!bitmap.IsValid()) {
        painter.fillRect(QRect(QPoint(0, 0), client), kWindowColour);
        return;
    }
    const ViewFit fit =
        FitImage(int(bitmap.GetWidth()), int(bitmap.GetHeight()), client.width(), client.height());
    if (fit.image.isEmpty()) return;
    bitmap.Draw(painter, fit.image);
    for (const QRect& strip : fit.strips)
        if (!strip.isEmpty()) painter.fillRect(strip, kWindowColour);
}
