// A drag source for the drop test: a small window at the bottom right of the
// screen that, when pressed, drags the files named on its command line as a
// file manager does (a text/uri-list of file URLs).
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource final : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& file : QApplication::arguments().mid(1)) urls << QUrl::fromLocalFile(file);
    DragSource source(urls);
    source.setWindowTitle(QStringLiteral("drag source"));
    // Above the program's maximized window, without a window manager.
    source.setWindowFlag(Qt::X11BypassWindowManagerHint);
    source.setGeometry(1000, 800, 200, 150);
    source.show();
    return app.exec();
}
