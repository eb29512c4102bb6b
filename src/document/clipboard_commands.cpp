#include "document/clipboard_commands.h"

#include "document/free_win_bitmap.h"
#include "platform/user_dialogs.h"

namespace document {

void btnCopyClick(DocumentWindow& window, platform::Clipboard& clipboard)
{
    if (!window.Bitmap().IsValid()) return;
    window.Bitmap().CopyToClipBoard(clipboard, window.Dialogs());
}

QString PasteTooLargeMessage()
{
    return QStringLiteral("剪贴板上的图像太大，超出本程序可用的内存，无法粘贴。");
}

void btnPasteClick(DocumentWindow& window, platform::Clipboard& clipboard)
{
    bool tooLarge = false;
    // Any other failure passes in silence; this one the user could not guess.
    if (!window.Bitmap().PasteFromClipBoard(clipboard, &tooLarge) && tooLarge)
        window.Dialogs().Message(PasteTooLargeMessage(), QString(), platform::MessageIcon::kWarning);
    window.RequestRepaint();
}

}  // namespace document
