#pragma once

#include "document/document_window.h"
#include "platform/clipboard.h"

#include <QString>

namespace document {

// Tool button btnCopy: puts the image on the clipboard; nothing without one.
void btnCopyClick(DocumentWindow& window, platform::Clipboard& clipboard);

// Tool button btnPaste: replaces the image with the clipboard's, then
// repaints. Status panels, the Image menu and the captured facts stay as
// they were: they keep describing the file last opened. An image on offer
// that is refused for its size is reported in a warning.
void btnPasteClick(DocumentWindow& window, platform::Clipboard& clipboard);

// The warning for a pasted image too large to take.
QString PasteTooLargeMessage();

}  // namespace document
