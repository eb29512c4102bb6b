// The start-up benchmark's signal: one byte once the window has painted,
// then the descriptor closed; a value that names no descriptor leaves every
// descriptor alone.
#include "shell/first_paint_signal.h"

#include <QEvent>
#include <QLabel>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FirstPaintSignalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe2(ends_, O_NONBLOCK), 0); }
    void TearDown() override
    {
        unsetenv("DIPBENCH_FIRST_PAINT_FD");
        close(ends_[0]);
        if (fcntl(ends_[1], F_GETFD) != -1) close(ends_[1]);
    }

    // What the read end holds now: the bytes, "EOF" once every write end is
    // closed, "" when nothing is there yet.
    std::string Read()
    {
        char bytes[8];
        const ssize_t got = read(ends_[0], bytes, sizeof bytes);
        if (got == 0) return "EOF";
        return got < 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(got));
    }

    int ends_[2] = {-1, -1};
};

TEST_F(FirstPaintSignalTest, WritesOneByteAfterTheFirstPaintAndCloses)
{
    setenv("DIPBENCH_FIRST_PAINT_FD", std::to_string(ends_[1]).c_str(), 1);
    QLabel window(QStringLiteral("first paint"));
    SignalFirstPaint(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(Read(), "") << "signalled before the window was shown";
    window.show();
    std::string got;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(got = Read()).empty(); }, 10000));
    EXPECT_EQ(got, std::string(1, '\1'));
    // The descriptor is the program's to close: the only write end is gone.
    EXPECT_EQ(Read(), "EOF");
    // Later paints say nothing more (a write to a closed descriptor would
    // go unnoticed, but a second signal would have been queued with it).
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(Read(), "EOF");
}

TEST_F(FirstPaintSignalTest, AValueThatIsNoDescriptorIsIgnored)
{
    const std::string fd = std::to_string(ends_[1]);
    for (const std::string& value :
         {fd + "x", " " + fd, std::string("-1"), std::string(""), std::string("999")}) {
        SCOPED_TRACE("DIPBENCH_FIRST_PAINT_FD=" + value);
        setenv("DIPBENCH_FIRST_PAINT_FD", value.c_str(), 1);
        QLabel window(QStringLiteral("first paint"));
        SignalFirstPaint(window);
        window.show();
        QTest::qWait(50);
        EXPECT_EQ(Read(), "");
        // Still open, and still inherited by children.
        EXPECT_EQ(fcntl(ends_[1], F_GETFD), 0);
    }
}

// What can wait for the window runs once, from the event loop after the
// first frame, the work given last first.
TEST(AfterFirstPaint, RunsOnceAfterTheFirstFrameTheLastGivenFirst)
{
    QLabel window(QStringLiteral("first paint"));
    std::vector<std::string> ran;
    bool painted = false;
    AfterFirstPaint(window, [&] { ran.push_back(painted ? "first given" : "first given, unpainted"); });
    AfterFirstPaint(window,
                    [&] { ran.push_back(painted ? "second given" : "second given, unpainted"); });
    struct PaintSeen : QObject {
        bool* painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) *painted = true;
            return false;
        }
    } seen;
    seen.painted = &painted;
    window.installEventFilter(&seen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty()) << "ran before the window was shown";
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 10000));
    EXPECT_EQ(ran, (std::vector<std::string>{"second given", "first given"}));
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
