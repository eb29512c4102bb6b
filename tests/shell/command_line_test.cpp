/*
 * Checks ParseCommandLine, which takes the full argument list including the program's name. It
 * returns what to do (kind), the file to open as an absolute path, and the text to print. It also
 * checks the exit status used for a bad option.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

using Kind = CommandLineRequest::Kind;

TEST(CommandLine, TellsWhatTheProgramIsAsked)
{
    // Relative file names are expected to be resolved against the current directory, so it is read
    // at run time.
    const QString here = QDir::currentPath();
    const struct {
        QStringList arguments;  // after the program's name
        Kind kind;
        QString file;
    } cases[] = {
        {{}, Kind::kRun, {}},
        {{"photo.jpg"}, Kind::kRun, here + "/photo.jpg"},
        {{"/tmp/a b/photo.jpg"}, Kind::kRun, "/tmp/a b/photo.jpg"},
        {{"/tmp/one.png", "/tmp/two.png"}, Kind::kRun, "/tmp/one.png"},  // the rest are ignored
        {{"--", "-odd.png"}, Kind::kRun, here + "/-odd.png"},
        {{""}, Kind::kRun, {}},
        {{"--help"}, Kind::kShowHelp, {}},
        {{"-h"}, Kind::kShowHelp, {}},
        {{"--version"}, Kind::kShowVersion, {}},
        {{"-v"}, Kind::kShowVersion, {}},
        {{"photo.jpg", "--version"}, Kind::kShowVersion, {}},
        // Before the GUI has taken its own options out, help still wins.
        {{"-platform", "offscreen", "--help"}, Kind::kShowHelp, {}},
        {{"--bogus"}, Kind::kError, {}},
        {{"-x", "photo.jpg"}, Kind::kError, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The program's name is put first, as in argv, so each case lists only what follows it.
        const CommandLineRequest request = ParseCommandLine(QStringList{"dipbench"} + c.arguments);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.file, c.file);
    }
}

TEST(CommandLine, AnswersNameTheProgramItsVersionAndTheWrongOption)
{
    const CommandLineRequest version = ParseCommandLine({"dipbench", "--version"});
    // The program name, the project version from the build, and a newline.
    EXPECT_EQ(version.text, QStringLiteral("dipbench " DIPBENCH_PROJECT_VERSION "\n"));

    const CommandLineRequest help = ParseCommandLine({"dipbench", "--help"});
    // Help must mention the usage line, both options and the file operand.
    for (const char* part : {"[options] [file]", "--help", "--version", "file"})
        EXPECT_TRUE(help.text.contains(QLatin1String(part))) << part;

    const CommandLineRequest error = ParseCommandLine({"dipbench", "--bogus"});
    EXPECT_TRUE(error.text.startsWith(QStringLiteral("dipbench: "))) << error.text.toStdString();
    EXPECT_TRUE(error.text.contains(QStringLiteral("bogus"))) << error.text.toStdString();
    EXPECT_EQ(kCommandLineErrorStatus, 2);
}

}  // namespace
