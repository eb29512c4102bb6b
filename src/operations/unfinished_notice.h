#pragma once

#include "document/document_window.h"

#include <QString>

namespace operations {

// The answer of a command left for students to write: a warning that says
// so, under the caption "UNFINISHED"; the image and the status bar stay.
inline void ShowUnfinishedNotice(DocumentWindow& window)
{
    window.Dialogs().Message(QStringLiteral("未实现，请自行完成"), QStringLiteral("UNFINISHED"),
                             platform::MessageIcon::kWarning);
}

}  // namespace operations
