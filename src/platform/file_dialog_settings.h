#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// A file dialog as an object that outlives each showing: the caller sets the
// title, filter and default extension; the dialog remembers the file and the
// filter entry chosen last time and starts from them.
struct FileDialogSettings {
    enum class Kind { kOpen, kSave };

    Kind kind = Kind::kOpen;
    QString title;
    // "description|mask|description|mask..." pairs; masks are ';'-separated
    // wildcards such as "*.jpg;*.jpeg".
    QString filter;
    // Applied to a name typed without an extension, with or without the dot.
    QString defaultExtension;
    QString fileName;
    int filterIndex = 1;  // 1-based, as in the filter text
};

// The pipe-separated filter as Qt name filters: "Text (*.a *.b)".
QStringList QtNameFilters(const QString& pipeFilter);

}  // namespace platform
