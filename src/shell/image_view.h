#pragma once

#include <QWidget>

class TFreeWinBitmap;

// The main window's client area between tool bar and status bar: paints the
// image object on every paint request, every pixel itself.
class ImageView final : public QWidget {
    Q_OBJECT
public:
    ImageView(TFreeWinBitmap& bitmap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TFreeWinBitmap& bitmap_;
};
