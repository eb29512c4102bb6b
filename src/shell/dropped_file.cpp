/*
 * Yields the path of a drop's single local URL that is not a folder; any other drop yields an
 * empty string.
 */
#include "shell/dropped_file.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

QString DroppedFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QString file = urls.front().toLocalFile();
    return QFileInfo(file).isDir() ? QString() : file;
}
