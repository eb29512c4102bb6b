#pragma once

#include "document/document_window.h"
#include "document/free_win_bitmap.h"

#include <QString>

namespace operations {

// Status panel 2: the image's bits per pixel now.
inline void ShowDepth(DocumentWindow& window)
{
    window.SetPanelText(DocumentWindow::kDepthPanel,
                        QStringLiteral("图像位深：%1").arg(window.Bitmap().GetBitsPerPixel()));
}

// Status panel 1: the image's size now, width first.
inline void ShowSize(DocumentWindow& window)
{
    const TFreeWinBitmap& bitmap = window.Bitmap();
    window.SetPanelText(DocumentWindow::kSizePanel,
                        QStringLiteral("%1x%2").arg(bitmap.GetWidth()).arg(bitmap.GetHeight()));
}

}  // namespace operations
