#pragma once

#include "document/document_window.h"
#include "platform/file_dialog_settings.h"

namespace document {

// The save command (menu "保存图像", tool button btnSave). `dlgSave` is the
// window's one save dialog, reused by every save so that it starts from the
// name and file-type entry chosen last; its filter, title and default
// extension are set anew each time. The format is chosen by the name's
// extension alone, never by the file-type entry.
void mniSaveClick(DocumentWindow& window, platform::FileDialogSettings& dlgSave);

}  // namespace document
