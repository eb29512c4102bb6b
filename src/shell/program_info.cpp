#include "shell/program_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString HelpPagePath()
{
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/dipbench/help/index.html"));
    if (QFileInfo::exists(installed)) return QFileInfo(installed).canonicalFilePath();
    return QStringLiteral(DIPBENCH_SOURCE_HELP_PAGE);
}
