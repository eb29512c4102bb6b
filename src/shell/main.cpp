#include "dialogs/img_info.h"
#include "platform/random_source.h"
#include "shell/main_form.h"
#include "shell/program_info.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt's own dialogs and buttons speak the user's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    // One generator per run, seeded from the clock now.
    platform::ProgramRandom();

    TFrm_Main Frm_Main;
    auto* Frm_ImgInfo = new TFrm_ImgInfo(&Frm_Main);
    Frm_Main.SetInfoDialog(Frm_ImgInfo);
    Frm_Main.setWindowTitle(MainCaption());
    // Without a window manager "maximized" means nothing; start at the
    // screen's available size so the window is as large either way.
    if (const QScreen* screen = Frm_Main.screen()) Frm_Main.setGeometry(screen->availableGeometry());
    Frm_Main.showMaximized();
    return app.exec();
}
