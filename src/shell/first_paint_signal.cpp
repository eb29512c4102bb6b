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
#include <utility>

namespace {

// Watches the window's paint events. The first one is followed by the
// children's paints and the flush to the screen in the same pass, so the
// work is queued: it runs when control is back in the event loop and the
// whole first frame is on screen.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget& window, std::function<void()> work)
        : QObject(&window), work_(std::move(work))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    work_();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> work_;
};

}  // namespace

void AfterFirstPaint(QWidget& window, std::function<void()> work)
{
    window.installEventFilter(new FirstPaintWatch(window, std::move(work)));
}

void SignalFirstPaint(QWidget& window)
{
    const char* text = std::getenv("DIPBENCH_FIRST_PAINT_FD");
    if (text == nullptr) return;
    int fd = -1;
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, fd).ptr != end || fd < 0) return;
    // Only a descriptor the starter really left open; kept from the helper
    // processes the program starts.
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
    AfterFirstPaint(window, [fd] {
        const char byte = 1;
        static_cast<void>(write(fd, &byte, 1));
        close(fd);
    });
}
