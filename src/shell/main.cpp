#include "dialogs/about.h"
#include "dialogs/img_info.h"
#include "document/image_decoder.h"
#include "document/freeimage_library.h"
#include "document/image_encoder.h"
#include "isolation/isolated_decoder.h"
#include "isolation/isolated_encoder.h"
#include "platform/huge_pages.h"
#include "platform/random_source.h"
#include "shell/command_line.h"
#include "shell/first_paint_signal.h"
#include "shell/freeimage_on_demand.h"
#include "shell/main_form.h"
#include "shell/program_info.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

#include <csignal>
#include <cstdio>

namespace {

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything allocates: a restart replaces this process.
    platform::RestartWithHugePages(argv);
    // Help and version need no display: answered before the GUI starts, with
    // a core application only to name the program in the usage line.
    if (const auto kind = ParseCommandLine(ArgumentsOf(argc, argv)).kind;
        kind == CommandLineRequest::Kind::kShowHelp || kind == CommandLineRequest::Kind::kShowVersion) {
        QCoreApplication core(argc, argv);
        Print(stdout, ParseCommandLine(QCoreApplication::arguments()).text);
        return 0;
    }
    QApplication app(argc, argv);
    // By now Qt has taken its own options (-platform, -style ...) out.
    const CommandLineRequest request = ParseCommandLine(QCoreApplication::arguments());
    if (request.kind == CommandLineRequest::Kind::kError) {
        Print(stderr, request.text);
        return kCommandLineErrorStatus;
    }
    // A write beyond the user's file-size limit fails as any other write
    // does, with the save's warning, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt's own dialogs and buttons speak the user's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    // One generator per run, seeded from the clock now.
    platform::ProgramRandom();

    // Image files come from anywhere: decode them in a sandboxed helper
    // process, so a hostile or damaged file cannot take the program down.
    // While it works, repaints are served but no input reaches a command.
    // A helper is kept started and waiting for the next open or paste, from
    // the window's first frame on (below): started earlier, it would compete
    // with building and painting the window.
    const std::string helper =
        isolation::FindDecodeHelper(QCoreApplication::applicationFilePath().toStdString());
    isolation::IsolatedDecoder isolated(helper);
    isolated.SetWaitHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    document::SetActiveDecoder(&isolated);
    // The library's writers run there too: one failing on a full disk or an
    // image it mishandles cannot take the user's unsaved image with it.
    isolation::IsolatedEncoder encoder(helper);
    encoder.SetWaitHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    document::SetActiveEncoder(&encoder);

    TFrm_Main Frm_Main;
    Frm_Main.setWindowTitle(MainCaption());
    // Without a window manager "maximized" means nothing; start at the
    // screen's available size so the window is as large either way.
    if (const QScreen* screen = Frm_Main.screen()) Frm_Main.setGeometry(screen->availableGeometry());
    // What can wait until the window is up runs right after its first frame,
    // as soon as the event loop turns, long before a user can reach a menu.
    // The work given last runs first: the image library is loaded (see
    // freeimage_on_demand.h); the hidden about and information dialogs are
    // made (in that order, as before the window was shown; made
    // before it, they held its first frame back by some 10 ms); the windows
    // get the program's icon (reading it scans Qt's image format plug-ins);
    // then a helper is started ahead and a file named on the command line
    // opens, as if chosen in the open dialog.
    AfterFirstPaint(Frm_Main, [&] {
        isolated.StartAhead();
        if (!request.file.isEmpty()) Frm_Main.OpenFile(request.file);
    });
    AfterFirstPaint(Frm_Main,
                    [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/dipbench.png"))); });
    AfterFirstPaint(Frm_Main, [&Frm_Main] {
        Frm_Main.SetAboutDialog(new TFrm_About(&Frm_Main));
        Frm_Main.SetInfoDialog(new TFrm_ImgInfo(&Frm_Main));
    });
    AfterFirstPaint(Frm_Main, [] {
        shell::LoadFreeImage();
        document::EnsureFreeImage();
    });
    // Given last, so that it tells of the first frame before the work above.
    SignalFirstPaint(Frm_Main);
    Frm_Main.showMaximized();
    const int result = app.exec();
    document::SetActiveEncoder(nullptr);
    document::SetActiveDecoder(nullptr);
    return result;
}
