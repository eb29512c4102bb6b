#include "shell/help_command.h"

#include "document/document_window.h"

#include <QDir>
#include <QProcess>

QString HelpPageMessage(const QString& pagePath)
{
    return QStringLiteral("无法打开帮助页面，请在浏览器中打开：\n%1")
        .arg(QDir::toNativeSeparators(pagePath));
}

void ShowHelpPage(DocumentWindow& window, QObject& context, const QString& pagePath)
{
    // xdg-open itself rather than QDesktopServices: Qt counts a started
    // xdg-open as success, and only its exit status tells that no browser
    // was found. It may run as long as the browser it starts, so its answer
    // is awaited without blocking the window; it belongs to the window, so
    // its answer never outlives it.
    auto* opener = new QProcess(&context);
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({pagePath});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    const auto report = [opener, &window, pagePath](bool failed) {
        opener->deleteLater();
        if (failed)
            window.Dialogs().Message(HelpPageMessage(pagePath), QString(),
                                     platform::MessageIcon::kWarning);
    };
    QObject::connect(opener, &QProcess::finished, opener,
                     [report](int exitCode, QProcess::ExitStatus status) {
                         report(status != QProcess::NormalExit || exitCode != 0);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) report(true);
    });
    opener->start();
}
