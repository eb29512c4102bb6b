/*
 * Turns pipe-separated filters into Qt name filters.
 */
#include "platform/file_dialog_settings.h"

namespace platform {

QStringList QtNameFilters(const QString& pipeFilter)
{
    QStringList result;
    const QStringList parts = pipeFilter.split(u'|');
    // Pairs each description with its masks: "Images|*.jpg;*.png" becomes "Images (*.jpg *.png)".
    // An odd part left at the end is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
        QStringList masks = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        result << QStringLiteral("%1 (%2)").arg(parts[i], masks.join(u' '));
    }
    return result;
}

}  // namespace platform
