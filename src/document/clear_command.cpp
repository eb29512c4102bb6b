/*
 * Empties the window's image, status panels and Image menu, and marks the captured histogram
 * unusable.
 */
#include "document/clear_command.h"

#include "document/common.h"
#include "document/free_win_bitmap.h"

namespace document {

void mnuClearClick(DocumentWindow& window)
{
    TFreeWinBitmap& bitmap = window.Bitmap();
    bitmap.Clear();
    window.RequestRepaint();
    for (int panel :
         {DocumentWindow::kLoadTimePanel, DocumentWindow::kSizePanel, DocumentWindow::kDepthPanel})
        window.SetPanelText(panel, QString());
    window.SetImageMenuEnabled(bitmap.IsValid());
    // This makes CanShowImageInfo false, so the information dialog cannot open.
    ImgHistValid = false;
}

}  // namespace document
