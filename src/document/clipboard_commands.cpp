#include "document/clipboard_commands.h"

#include "document/free_win_bitmap.h"

namespace document {

void btnCopyClick(DocumentWindow& window, platform::Clipboard& clipboard)
{
    if (!window.Bitmap().IsValid()) return;
    window.Bitmap().CopyToClipBoard(clipboard, window.Dialogs());
}

void btnPasteClick(DocumentWindow& window, platform::Clipboard& clipboard)
{
    window.Bitmap().PasteFromClipBoard(clipboard);
    window.RequestRepaint();
}

}  // namespace document
