#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>

class TFreeWinBitmap;

// The main window's client area between tool bar and status bar: paints the
// image object on every paint request, every pixel itself. Hovering the
// image shows the value of the pixel under the pointer in a tooltip.
class ImageView final : public QWidget {
    Q_OBJECT
public:
    ImageView(TFreeWinBitmap& bitmap, QWidget* parent = nullptr);

    // The read-out of the image pixel drawn at the logical point `point`
    // (document::PixelReadout), as the tooltip shows it; empty where no
    // image pixel is drawn, or before the view has painted the image it holds.
    QString ReadoutAt(const QPointF& point) const;

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows ReadoutAt(point) near `global`, or hides the tooltip where it
    // is empty.
    void ShowReadout(const QPointF& point, const QPoint& global);

    TFreeWinBitmap& bitmap_;
    // What the last paint drew: the image's rectangle, for which image and
    // at which size, so the read-out names exactly the pixel on screen.
    QRect shown_;
    std::uint64_t shownGeneration_ = 0;
    QSize shownClient_;
    // The pointer's last position at full precision: on a scaled screen a
    // logical pixel holds several device pixels, each with its own sample.
    QPointF pointer_;
};
