/*
 * Paints the tool bar's five pictures with QPainter, each as an icon holding a 1x and a 2x pixmap
 * of the same 16 x 16 drawing. Draw runs a painting callback once per ratio on a transparent,
 * antialiased pixmap. Page is a shared helper that draws a framed sheet with ruled lines, used by
 * the copy and paste pictures.
 */
#include "shell/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

// Drawn in code so they stay crisp at any device pixel ratio and need no
// image files of their own.
namespace {

QIcon Draw(const std::function<void(QPainter&)>& paint)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // At ratio 2 the pixmap is 32 x 32 device pixels but still 16 x 16 logical, so every
        // callback draws in the same 16-unit coordinates on both passes.
        QPixmap pixmap(int(16 * ratio), int(16 * ratio));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        icon.addPixmap(pixmap);
    }
    return icon;
}

void Page(QPainter& p, const QRectF& r, const QColor& fill)
{
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(fill);
    p.drawRect(r);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    // Lines start 3 below the top and step 2.5 while above bottom minus 1. For QRectF(1.5, 1.5, 8,
    // 10) the bottom is 11.5, so lines fall at 4.5, 7 and 9.5, and 12 stops the loop.
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

}  // namespace

QList<QIcon> ToolPictures()
{
    const QIcon open = Draw([](QPainter& p) {
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(240, 200, 80));
        // Coordinates ending in .5 centre a 1-pixel pen on a pixel, so edges stay sharp at ratio
        // 1.
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.setBrush(QColor(255, 225, 120));
        QPainterPath flap;
        flap.moveTo(1.5, 13.5);
        flap.lineTo(4.5, 7.5);
        flap.lineTo(15.5, 7.5);
        flap.lineTo(12.5, 13.5);
        flap.closeSubpath();
        p.drawPath(flap);
    });
    const QIcon copy = Draw([](QPainter& p) {
        Page(p, QRectF(1.5, 1.5, 8, 10), QColor(230, 240, 255));
        Page(p, QRectF(6.5, 4.5, 8, 10), Qt::white);
    });
    const QIcon paste = Draw([](QPainter& p) {
        p.setPen(QPen(QColor(110, 70, 30), 1));
        p.setBrush(QColor(190, 140, 80));
        p.drawRoundedRect(QRectF(2.5, 2.5, 10, 12), 1.5, 1.5);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(5.5, 1.5, 4, 3));
        Page(p, QRectF(7.5, 6.5, 7, 8), Qt::white);
    });
    const QIcon clear = Draw([](QPainter& p) {
        p.setPen(QPen(QColor(200, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
    const QIcon save = Draw([](QPainter& p) {
        p.setPen(QPen(QColor(30, 50, 110), 1));
        p.setBrush(QColor(60, 100, 190));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(210, 210, 210));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
    });
    // This order must match the ToolPicture enum, since tool buttons index the list by those
    // values.
    return {open, copy, paste, clear, save};
}
