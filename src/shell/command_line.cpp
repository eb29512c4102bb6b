/*
 * Turns the argument list into one CommandLineRequest with QCommandLineParser. Help and version
 * are checked before the parse result, so they answer even beside an unknown option; otherwise a
 * failed parse becomes the error text, and a non-empty first positional argument becomes the file
 * to open, made absolute.
 */
#include "shell/command_line.h"

#include "platform/program_version.h"

#include <QCommandLineParser>
#include <QFileInfo>

CommandLineRequest ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("DIPBench 数字图像处理工作台"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示本帮助并退出。"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("显示版本号并退出。"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("启动后打开的图像文件。"),
                                 QStringLiteral("[file]"));

    // parse() rather than process(): nothing is printed and the program does not end here, so the
    // caller chooses the stream and the exit status.
    const bool understood = parser.parse(arguments);
    CommandLineRequest request;
    if (parser.isSet(help)) {
        request.kind = CommandLineRequest::Kind::kShowHelp;
        request.text = parser.helpText();
    } else if (parser.isSet(version)) {
        request.kind = CommandLineRequest::Kind::kShowVersion;
        request.text = QStringLiteral("dipbench %1\n").arg(QLatin1String(platform::kProgramVersion));
    } else if (!understood) {
        request.kind = CommandLineRequest::Kind::kError;
        request.text = QStringLiteral("dipbench: %1\n%2\n")
                           .arg(parser.errorText(), QStringLiteral("用法见 dipbench --help。"));
    } else if (const QStringList files = parser.positionalArguments();
               !files.isEmpty() && !files.front().isEmpty()) {
        // Resolved against the current directory: "a.png" named when started in /tmp gives
        // "/tmp/a.png".
        request.file = QFileInfo(files.front()).absoluteFilePath();
    }
    return request;
}
