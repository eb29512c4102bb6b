#include "document/free_win_bitmap.h"

#include "document/display_sampler.h"

#include <QPainter>
#include <QRect>

TFreeWinBitmap::~TFreeWinBitmap()
{
    ReleaseDisplayCopy();
}

void TFreeWinBitmap::ReleaseDisplayCopy()
{
    if (FDeleteMe) FreeImage_Unload(FDisplayDib);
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
        } else {
            FDisplayDib = dib;
        }
        break;
    case FIT_COMPLEX:
        if (FIBITMAP* magnitude = FreeImage_GetComplexChannel(dib, FICC_MAG)) {
            FDisplayDib = FreeImage_ConvertToStandardType(magnitude, TRUE);
            FreeImage_Unload(magnitude);
            FDeleteMe = true;
        }
        break;
    default:
        FDisplayDib = FreeImage_ConvertToStandardType(dib, TRUE);
        FDeleteMe = true;
        break;
    }
    if (!FDisplayDib) FDeleteMe = false;
    FDisplayGeneration = Generation();
    return FDisplayDib != nullptr;
}

void TFreeWinBitmap::Draw(QPainter& painter, const QRect& rect)
{
    if (!IsValid() || rect.width() <= 0 || rect.height() <= 0) return;
    if (FView.isNull() || FViewGeneration != Generation() || FView.size() != rect.size()) {
        if (!EnsureDisplayDib()) return;
        // Sampling straight from the display bitmap costs in proportion to
        // the destination, however large the image.
        FView = document::SampleNearest(FDisplayDib, rect.width(), rect.height());
        FViewGeneration = Generation();
    }
    if (!FView.isNull()) painter.drawImage(rect.topLeft(), FView);
}
