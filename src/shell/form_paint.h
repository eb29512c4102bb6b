#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

class QPainter;
class TFreeWinBitmap;

// The window colour: every client pixel the image does not cover.
inline const QColor kWindowColour(73, 73, 73);

// Paints every pixel of a client area of `client` size: the image fitted and
// letterboxed, or only the window colour when no image is held. Returns the
// rectangle the image was drawn into, empty when none was drawn.
QRect FormPaint(QPainter& painter, TFreeWinBitmap& bitmap, const QSize& client);
