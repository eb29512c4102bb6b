// The start-up benchmark's baseline: the least a Qt Widgets program does to
// show a window with a label, at the size the program's own window takes,
// signalling its first paint the same way the program does.
//   minimal_window [LABEL]   (default "DIPBench")
#include "shell/first_paint_signal.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    const QString label = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("DIPBench");
    window.setCentralWidget(new QLabel(label, &window));
    window.setWindowTitle(QStringLiteral("minimal window"));
    if (const QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
    SignalFirstPaint(window);
    window.showMaximized();
    return app.exec();
}
