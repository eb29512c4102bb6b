#include "shell/image_view.h"

#include "shell/form_paint.h"

#include <QPainter>

ImageView::ImageView(TFreeWinBitmap& bitmap, QWidget* parent) : QWidget(parent), bitmap_(bitmap)
{
    // The paint covers every pixel, so the background is never erased first:
    // no flash before each repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("图像"));
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FormPaint(painter, bitmap_, size());
}

void ImageView::resizeEvent(QResizeEvent*)
{
    // A new size means a new fit everywhere, not only in the exposed part.
    update();
}
