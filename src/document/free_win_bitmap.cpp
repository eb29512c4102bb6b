#include "document/free_win_bitmap.h"

#include "document/display_sampler.h"
#include "pixels/adopted_pixels.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRect>

TFreeWinBitmap::~TFreeWinBitmap()
{
    ReleaseDisplayCopy();
}

void TFreeWinBitmap::ReleaseDisplayCopy()
{
    if (FDeleteMe) pixels::UnloadBitmap(FDisplayDib);
    FDisplayDib = nullptr;
    FDeleteMe = false;
}

void TFreeWinBitmap::Clear()
{
    ReleaseDisplayCopy();
    FView = QImage();
    TFreeBitmap::Clear();
}

void TFreeWinBitmap::Changed()
{
    // A borrowed display bitmap may just have been released with the image.
    ReleaseDisplayCopy();
    TFreeBitmap::Changed();
}

bool TFreeWinBitmap::EnsureDisplayDib()
{
    if (FDisplayDib && FDisplayGeneration == Generation()) return true;
    ReleaseDisplayCopy();
    FIBITMAP* dib = Dib();
    switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
        if (FreeImage_IsTransparent(dib) || FreeImage_HasBackgroundColor(dib)) {
            FDisplayDib = FreeImage_Composite(dib, FALSE, nullptr, nullptr);
            FDeleteMe = true;
        }
        // The library composites only 8- and 32-bit images; for the others
        // (a 24-bit PNG with a background chunk, as ImageMagick writes them)
        // it returns nothing. Showing the pixels as they are, as for an
        // opaque image, beats leaving the previous picture on screen. A
        // standard bitmap is its own standard-type conversion, so it is
        // borrowed rather than copied.
        if (!FDisplayDib) {
            FDisplayDib = dib;
            FDeleteMe = false;
        }
        break;
    case FIT_COMPLEX:
        if (FIBITMAP* magnitude = FreeImage_GetComplexChannel(dib, FICC_MAG)) {
            FDisplayDib = FreeImage_ConvertToStandardType(magnitude, TRUE);
            pixels::UnloadBitmap(magnitude);
            FDeleteMe = true;
        }
        break;
    default:
        FDisplayDib = FreeImage_ConvertToStandardType(dib, TRUE);
        // The library's standard-type conversion knows no colour types; a
        // 48-bit PNG or a 10-bit photo would show nothing at all. Its own
        // conversions show them instead: 16-bit channels to 8, and float
        // colour through its default tone mapping.
        if (!FDisplayDib) {
            const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
            if (type == FIT_RGB16 || type == FIT_RGBA16)
                FDisplayDib = FreeImage_ConvertTo24Bits(dib);
            else if (type == FIT_RGBF || type == FIT_RGBAF)
                FDisplayDib = FreeImage_ToneMapping(dib, FITMO_DRAGO03, 0, 0);
        }
        FDeleteMe = true;
        break;
    }
    if (!FDisplayDib) FDeleteMe = false;
    FDisplayGeneration = Generation();
    return FDisplayDib != nullptr;
}

bool TFreeWinBitmap::Draw(QPainter& painter, const QRect& rect)
{
    if (!IsValid() || rect.width() <= 0 || rect.height() <= 0) return false;
    // On a HiDPI screen every device pixel gets a sample of its own: the view
    // is sampled at the rectangle's device size (rounded as Qt rounds a
    // widget's device geometry) and marked with the ratio, so Qt copies it
    // 1:1 instead of enlarging a logical-pixel picture.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize deviceSize = document::DeviceSize(rect.size(), ratio);
    if (deviceSize.isEmpty()) return false;
    if (FView.isNull() || FViewGeneration != Generation() || FView.size() != deviceSize) {
        if (!EnsureDisplayDib()) return false;
        // Sampling straight from the display bitmap costs in proportion to
        // the destination, however large the image.
        FView = document::SampleNearest(FDisplayDib, deviceSize.width(), deviceSize.height());
        FViewGeneration = Generation();
    }
    if (FView.isNull()) return false;
    FView.setDevicePixelRatio(ratio);
    painter.drawImage(rect.topLeft(), FView);
    return true;
}
