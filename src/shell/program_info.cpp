/*
 * Finds the help page: the installed copy under the program folder, as a canonical path, when that
 * file exists; otherwise the source tree's path fixed at build time.
 */
#include "shell/program_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString HelpPagePathFrom(const QString& programFolder)
{
    const QString installed = QDir(programFolder).filePath(QStringLiteral(DIPBENCH_INSTALLED_HELP_PAGE));
    if (QFileInfo::exists(installed)) return QFileInfo(installed).canonicalFilePath();
    return QStringLiteral(DIPBENCH_SOURCE_HELP_PAGE);
}

QString HelpPagePath()
{
    return HelpPagePathFrom(QCoreApplication::applicationDirPath());
}
