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
         {DocumentWindow::LoadTimePanel, DocumentWindow::SizePanel, DocumentWindow::DepthPanel})
        window.SetPanelText(panel, QString());
    window.SetImageMenuEnabled(bitmap.IsValid());
    ImgHistValid = false;
}

}  // namespace document
