#pragma once

#include <QString>

class QMimeData;

// The file a drop names, when it names exactly one local file; otherwise
// (several files, a folder, a web address, text, nothing) an empty string, and the
// window refuses the drop.
QString DroppedFile(const QMimeData* data);
