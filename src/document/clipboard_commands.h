#pragma once

#include "document/document_window.h"
#include "platform/clipboard.h"

namespace document {

// Tool button btnCopy: puts the image on the clipboard; nothing without one.
void btnCopyClick(DocumentWindow& window, platform::Clipboard& clipboard);

// Tool button btnPaste: replaces the image with the clipboard's, then
// repaints. Status panels, the Image menu and the captured facts stay as
// they were: they keep describing the file last opened.
void btnPasteClick(DocumentWindow& window, platform::Clipboard& clipboard);

}  // namespace document
