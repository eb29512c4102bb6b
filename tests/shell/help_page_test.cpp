// The installed program finds the help page of its own installation: the
// package puts the program under libexec/dipbench and the page under
// share/dipbench/help of the same prefix.
#include "shell/program_info.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(HelpPage, IsFoundFromTheInstalledProgramsFolder)
{
    test_support::TempDir dir;
    const QDir prefix(QString::fromStdString(dir.Path()));
    for (const char* folder : {"bin", "libexec/dipbench", "share/dipbench/help"})
        ASSERT_TRUE(prefix.mkpath(QString::fromLatin1(folder)));
    const QString page = prefix.filePath(QStringLiteral("share/dipbench/help/index.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_EQ(HelpPagePathFrom(prefix.filePath(QStringLiteral("libexec/dipbench"))),
              QFileInfo(page).canonicalFilePath());
    // From anywhere else (the launcher's folder, a build folder) the page
    // is the source tree's.
    for (const QString& elsewhere : {prefix.filePath(QStringLiteral("bin")), prefix.path()}) {
        SCOPED_TRACE(elsewhere.toStdString());
        const QString found = HelpPagePathFrom(elsewhere);
        EXPECT_TRUE(found.endsWith(QStringLiteral("/resources/help/index.html"))) << found.toStdString();
        EXPECT_TRUE(QFileInfo::exists(found));
    }
}

}  // namespace
