/*
 * Tests the about dialog: its fixed size, title bar buttons, control placement, credit lines and
 * read-only memo; that its music plays while it is open and stops on every way of closing; and
 * that it opens and closes silently when no audio driver is present. Open, Closes and StaysOpen
 * drive the event loop, with time limits of 2 seconds for closing and half a second for staying
 * open.
 */
#include "dialogs/about.h"

#include "music/disk_audio.h"
#include "close_ways.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using test_support::AudioBytes;
using test_support::AudioThreads;

// Shows the dialog as the user meets it: active, the memo holding the focus.
void Open(TFrm_About& dialog)
{
    dialog.show();
    dialog.activateWindow();
    // As a gtest assertion inside a void helper, a failure here ends only this helper; the calling
    // test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

bool Closes(TFrm_About& dialog)
{
    // qWaitFor keeps processing events until the dialog is hidden or 2000 ms pass.
    return QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000);
}

// Stays open through half a second of events.
bool StaysOpen(TFrm_About& dialog)
{
    // True only if the dialog is still visible once the 500 ms wait runs out.
    return !QTest::qWaitFor([&] { return !dialog.isVisible(); }, 500);
}

TEST(About, LooksAsDesigned)
{
    TFrm_About dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("关于我们"));
    EXPECT_EQ(dialog.minimumSize(), QSize(385, 274));
    EXPECT_EQ(dialog.maximumSize(), QSize(385, 274));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));
    EXPECT_FALSE(dialog.isVisible());

    // The label's geometry is 129 pixels square while the pixmap it shows is 128 pixels square.
    EXPECT_EQ(dialog.imgAbout->geometry(), QRect(8, 4, 129, 129));
    const QPixmap icon = dialog.imgAbout->pixmap();
    EXPECT_EQ(icon.size(), QSize(128, 128));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(dialog.lblAbout->pos(), QPoint(151, 15));
    EXPECT_EQ(dialog.lblAboutDetail->pos(), QPoint(151, 50));
    EXPECT_EQ(dialog.mmAbout->geometry(), QRect(8, 139, 369, 89));
    EXPECT_EQ(dialog.btnOK->geometry(), QRect(302, 238, 75, 25));

    // Author, date, licence and the project's version; no invented mailbox
    // or web address.
    const QStringList credits = dialog.lblAboutDetail->text().split(QLatin1Char('\n'));
    ASSERT_EQ(credits.size(), 4);
    for (const QString& line : credits) {
        // Each credit line needs a full-width colon that is neither its first nor its last
        // character, so both the key and the value are non-empty.
        const qsizetype colon = line.indexOf(QStringLiteral("："));
        EXPECT_GT(colon, 0) << line.toStdString();
        EXPECT_LT(colon, line.size() - 1) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('@')) || line.contains(QStringLiteral("example")) ||
                     line.contains(QStringLiteral("://")))
            << line.toStdString();
    }
    EXPECT_EQ(credits[2], QStringLiteral("许可：MIT 许可证"));
    EXPECT_EQ(credits[3], QStringLiteral("版本：" DIPBENCH_PROJECT_VERSION));
    // The four lines fit the label, and the label ends above the memo.
    EXPECT_GE(dialog.lblAboutDetail->height(), dialog.lblAboutDetail->sizeHint().height());
    EXPECT_LT(dialog.lblAboutDetail->geometry().bottom(), dialog.mmAbout->y());

    QPlainTextEdit* memo = dialog.mmAbout;
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    const QStringList notice = memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(notice.size(), 7);
    // The notice's first line is 27 spaces, then the title label's text, then a fixed suffix.
    EXPECT_EQ(notice[0],
              QString(27, QLatin1Char(' ')) + dialog.lblAbout->text() + QStringLiteral("说明"));

    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("确定(&O)"));
    // OK is not the default button, so Enter in the memo does not press it, which the next test
    // relies on.
    EXPECT_FALSE(dialog.btnOK->isDefault());
    for (QWidget* control :
         std::initializer_list<QWidget*>{dialog.lblAbout, dialog.lblAboutDetail, dialog.btnOK})
        EXPECT_FALSE(control->accessibleName().isEmpty());
}

class AboutOpen : public ::testing::Test {
protected:
    // Declared before the dialog, the audio output is constructed first and destroyed last, so it
    // spans the dialog's whole life.
    test_support::DiskAudio output_;
    TFrm_About dialog_;
};

TEST_F(AboutOpen, PlaysFromTheMemoWithTheFocusAndIgnoresEscapeAndEnter)
{
    Open(dialog_);
    EXPECT_EQ(QApplication::focusWidget(), dialog_.mmAbout);
    EXPECT_EQ(AudioThreads(1), 1);
    // Waits until 0.3 seconds' worth of audio has been written, then checks that the samples are
    // not silent.
    ASSERT_TRUE(output_.WaitForBytes(AudioBytes(0.3)));
    EXPECT_FALSE(test_support::Silent(output_.Samples()));

    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(dialog_.mmAbout, key);
        EXPECT_TRUE(StaysOpen(dialog_)) << key;
    }
    // Escape is also sent to the dialog itself, not only to the memo, and the dialog still stays
    // open.
    QTest::keyClick(&dialog_, Qt::Key_Escape);
    EXPECT_TRUE(StaysOpen(dialog_));
    EXPECT_EQ(AudioThreads(1), 1);
    dialog_.close();
}

// Every way out stops the music before the dialog is gone, and every opening
// starts it again (the same dialog is reopened case after case).
TEST_F(AboutOpen, EveryWayOfClosingStopsTheMusic)
{
    std::vector<CloseWay<TFrm_About>> ways = CloseWaysThroughOk<TFrm_About>("OK");
    ways.push_back({"Alt+O in the memo",
                    [](TFrm_About& d) { QTest::keyClick(d.mmAbout, Qt::Key_O, Qt::AltModifier); }});
    for (const CloseWay<TFrm_About>& way : ways) {
        SCOPED_TRACE(way.name);
        Open(dialog_);
        ASSERT_EQ(AudioThreads(1), 1);
        way.close(dialog_);
        ASSERT_TRUE(Closes(dialog_));
        EXPECT_EQ(AudioThreads(), 0);
        // An unchanged byte count over 100 ms shows that output has really stopped, not just that
        // the thread count dropped.
        const std::uintmax_t written = output_.Bytes();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(output_.Bytes(), written);
    }
}

TEST_F(AboutOpen, ShownModallyTheMusicRunsUntilOKEndsTheModalLoop)
{
    int threadsWhileOpen = -1;
    // exec blocks, so this zero-delay timer fires inside the modal loop, records the thread count
    // and then clicks OK to end the loop.
    QTimer::singleShot(0, &dialog_, [&] {
        threadsWhileOpen = AudioThreads(1);
        dialog_.btnOK->click();
    });
    dialog_.exec();
    EXPECT_EQ(threadsWhileOpen, 1);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(AudioThreads(), 0);
}

TEST(AboutWithoutSound, OpensAndClosesSilentlyWithoutAMessage)
{
    // The scoped AudioDriver selects a driver that does not exist for the rest of the test.
    test_support::AudioDriver missing("no-such-driver");
    TFrm_About dialog;
    Open(dialog);
    EXPECT_EQ(AudioThreads(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // No top-level window may be a message box, so the missing sound produced no warning.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox*>(window), nullptr);
    QTest::keyClick(dialog.mmAbout, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(Closes(dialog));
}

}  // namespace
