#include "shell/image_view.h"

#include "document/display_sampler.h"
#include "document/free_win_bitmap.h"
#include "document/pixel_readout.h"
#include "shell/form_paint.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

ImageView::ImageView(TFreeWinBitmap& bitmap, QWidget* parent) : QWidget(parent), bitmap_(bitmap)
{
    // The paint covers every pixel, so the background is never erased first:
    // no flash before each repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("图像"));
    // Moves without a button pressed keep a shown read-out up to date.
    setMouseTracking(true);
}

bool ImageView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The help event carries the position rounded to logical pixels; the
    // last move has it exactly, when it is the same place.
    const QPointF point = pointer_.toPoint() == help->pos() ? pointer_ : QPointF(help->pos());
    ShowReadout(point, help->globalPos());
    return true;
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    pointer_ = event->position();
    if (QToolTip::isVisible()) ShowReadout(pointer_, event->globalPosition().toPoint());
    QWidget::mouseMoveEvent(event);
}

QString ImageView::ReadoutAt(const QPointF& point) const
{
    // Only over a picture as it is on screen now: not before the paint that
    // follows a change of image or size.
    if (!bitmap_.IsValid() || shown_.isEmpty() || shownGeneration_ != bitmap_.Generation() ||
        shownClient_ != size())
        return {};
    const std::optional<QPoint> pixel = document::ShownSource(
        QSize(int(bitmap_.GetWidth()), int(bitmap_.GetHeight())), shown_, devicePixelRatio(), point);
    if (!pixel) return {};
    return document::PixelReadout(bitmap_.Dib(), unsigned(pixel->x()), unsigned(pixel->y()));
}

void ImageView::ShowReadout(const QPointF& point, const QPoint& global)
{
    const QString text = ReadoutAt(point);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(global, text, this);
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    shown_ = FormPaint(painter, bitmap_, size());
    shownGeneration_ = bitmap_.Generation();
    shownClient_ = size();
}

void ImageView::resizeEvent(QResizeEvent*)
{
    // A new size means a new fit everywhere, not only in the exposed part.
    update();
}
