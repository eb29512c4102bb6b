#include "shell/first_paint_signal.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// Watches the window's paint events; the first one is followed by the
// children's paints and the flush to the screen in the same pass, so the
// byte goes out when control is back in the event loop: the whole first
// frame is then on screen.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget& window, int fd) : QObject(&window), fd_(fd) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const char byte = 1;
                    static_cast<void>(write(fd_, &byte, 1));
                    close(fd_);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    int fd_;
};

}  // namespace

void SignalFirstPaint(QWidget& window)
{
    const char* text = std::getenv("DIPBENCH_FIRST_PAINT_FD");
    if (text == nullptr) return;
    int fd = -1;
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, fd).ptr != end || fd < 0) return;
    // Only a descriptor the starter really left open; kept from the helper
    // processes the program starts before it paints.
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
    window.installEventFilter(new FirstPaintWatch(window, fd));
}
