#pragma once

#include "document/load_status.h"

#include <QString>

class DocumentWindow;
namespace platform {
struct FileDialogSettings;
}

namespace document {

// The open dialog's settings as the window first sets them up: title and
// the filter of every listed format.
void InitOpenDialog(platform::FileDialogSettings& OD);

// The open command: asks for a file with `OD` (which remembers the last
// file and filter entry; set up with InitOpenDialog first if it has no
// filter yet), loads it under a busy cursor, and on success shows
// load time, size and depth, repaints, captures the histogram and facts and
// enables the Image menu. A file that cannot be opened changes nothing and
// is reported in a warning that names it and the reason.
void mnuFileOpenClick(DocumentWindow& window, platform::FileDialogSettings& OD);

// The same command for a file named from outside the dialog (the command
// line, a drop): `fileName` becomes the dialog's last file, as if chosen
// there, and is opened exactly as a chosen one.
void OpenNamedFile(DocumentWindow& window, platform::FileDialogSettings& OD, const QString& fileName);

// The warning for a failed open of `fileName`.
QString LoadFailureMessage(LoadStatus status, const QString& fileName);

}  // namespace document
