#pragma once

#include <QString>

// The program's title and author credit; the caption is the title followed
// by the credit in full-width brackets.
inline QString ProgramTitle()
{
    return QStringLiteral("DIPBench 数字图像处理");
}
inline QString AuthorCredit()
{
    return QStringLiteral("DIPBench 开发组");
}
inline QString MainCaption()
{
    return ProgramTitle() + QStringLiteral("（") + AuthorCredit() + QStringLiteral("）");
}

// The help page shipped with the program: installed under
// share/dipbench/help of the prefix whose libexec/dipbench holds the
// program, or read from the source tree in a build folder.
QString HelpPagePath();
// The same for a program in `programFolder`.
QString HelpPagePathFrom(const QString& programFolder);
