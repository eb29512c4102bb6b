#pragma once

#include "platform/user_dialogs.h"

class QWidget;

namespace platform {

// A modal message box owned by `owner`: one OK button, one icon, the caption
// exactly as given (empty included).
void ShowMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon);

}  // namespace platform
