// The desktop clipboard for real: a private X server, our Qt clipboard and
// xclip playing the other program. Run through run_under_xvfb.sh.
#include "document/clipboard_commands.h"
#include "document/dib_block.h"
#include "document/in_process_decoder.h"
#include "platform/ui/qt_clipboard.h"
#include "support/fake_window.h"
#include "support/in_process_decoding.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using pixels::BitmapPtr;
using test_support::FakeWindow;

// The upper bound for each PumpUntil wait. Each processEvents call blocks for at most 20 ms, so a
// wait ends within about one slice of this.
constexpr int kTimeoutMs = 10000;

// The X clipboard is served by its owner on request, so our event loop must
// keep running while xclip reads from us.
void PumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    // Returns quietly on timeout; callers check the outcome afterwards.
    while (!done() && timer.elapsed() < kTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QByteArray ReadWithXclip(const QString& target)
{
    // xclip -o prints the selection for the given target, here served by our own process, which is
    // why the loop keeps pumping until xclip exits.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-o")});
    PumpUntil([&] { return xclip.state() == QProcess::NotRunning; });
    // A nonzero exit shows xclip's stderr but still returns whatever it printed.
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    return xclip.readAllStandardOutput();
}

// xclip owning the clipboard in the foreground until it is stopped.
class XclipOwner {
public:
    XclipOwner(const QStringList& args, const QByteArray& input = {})
    {
        process_.start(QStringLiteral("xclip"),
                       QStringList{QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                   QStringLiteral("clipboard")} +
                           args);
        process_.waitForStarted();
        // With -i and a file, no input is written, but the write channel is still closed so xclip
        // knows its input has ended and can take ownership.
        if (!input.isEmpty()) process_.write(input);
        process_.closeWriteChannel();
    }
    // Killing xclip gives up its ownership, and waiting ensures it is gone before the next test
    // uses the clipboard.
    ~XclipOwner()
    {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

BitmapPtr Picture(unsigned width, unsigned height)
{
    return test_support::MakeColour(width, height, 24, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x * 7), std::uint8_t(y * 11), std::uint8_t(x + y));
    });
}

// Waits until xclip, not an earlier copy of ours, offers `type`.
void WaitForOffer(platform::Clipboard& clipboard, const QString& type)
{
    const auto offered = [&] {
        const QStringList formats = clipboard.Formats();
        // Our own block type marks a clipboard still held by this process from an earlier copy.
        return formats.contains(type) && !formats.contains(QLatin1String(document::kDibMimeType));
    };
    PumpUntil(offered);
    // An ASSERT failing in this helper only returns from the helper, so the calling test goes on
    // to its paste.
    ASSERT_TRUE(offered()) << clipboard.Formats().join(u' ').toStdString();
}

TEST(XclipInterop, OurCopyReadsAsPngOfTheRightSize)
{
    platform::QtClipboard clipboard;
    FakeWindow window;
    window.bitmap.Replace(Picture(37, 23));

    document::btnCopyClick(window, clipboard);
    ASSERT_TRUE(window.dialogs.messages.empty());

    const QByteArray targets = ReadWithXclip(QStringLiteral("TARGETS"));
    EXPECT_TRUE(targets.contains("application/x-dipbench-dib")) << targets.toStdString();
    const QByteArray png = ReadWithXclip(QStringLiteral("image/png"));
    // Checks the standard PNG signature before decoding.
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    document::DecodeResult decoded = document::DecodeBuffer(
        reinterpret_cast<const std::byte*>(png.constData()), std::size_t(png.size()), 0);
    ASSERT_TRUE(decoded.bitmap);
    EXPECT_EQ(FreeImage_GetWidth(decoded.bitmap.get()), 37u);
    EXPECT_EQ(FreeImage_GetHeight(decoded.bitmap.get()), 23u);
    EXPECT_TRUE(test_support::SamePixels(decoded.bitmap.get(), window.bitmap.Dib()));
}

TEST(XclipInterop, PastesAnImageAnotherProgramOffers)
{
    test_support::TempDir dir;
    BitmapPtr image = Picture(11, 7);
    const std::string path = dir.File("offered.png");
    ASSERT_TRUE(test_support::SaveAs(image.get(), path));
    XclipOwner owner({QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"),
                      QString::fromStdString(path)});
    platform::QtClipboard clipboard;
    WaitForOffer(clipboard, QStringLiteral("image/png"));

    // Held in scope across the paste so that the decode runs in process.
    const test_support::InProcessDecoding decoding;
    FakeWindow window;
    document::btnPasteClick(window, clipboard);

    ASSERT_TRUE(window.bitmap.IsValid());
    EXPECT_EQ(window.bitmap.GetWidth(), 11u);
    EXPECT_TRUE(test_support::SamePixels(window.bitmap.Dib(), image.get()));
    EXPECT_EQ(window.repaints, 1);
}

TEST(XclipInterop, TextOnTheClipboardOnlyRepaints)
{
    XclipOwner owner({}, "just some words");
    platform::QtClipboard clipboard;
    WaitForOffer(clipboard, QStringLiteral("text/plain"));

    FakeWindow window;
    window.bitmap.Replace(Picture(3, 3));
    FIBITMAP* before = window.bitmap.Dib();
    document::btnPasteClick(window, clipboard);

    // Text leaves the same bitmap object and still costs one repaint.
    EXPECT_EQ(window.bitmap.Dib(), before);
    EXPECT_EQ(window.repaints, 1);
}

}  // namespace
