// The desktop's standard keys, typed on a real X display (xdotool) into the
// active main window: open, save and quit from the File menu, copy and paste
// from anywhere in the window. Captions and tooltips stay as they were.
#include "document/free_win_bitmap.h"
#include "shell/main_form.h"
#include "support/fake_clipboard.h"
#include "support/recording_dialogs.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QToolBar>

namespace {

// Types `keys` as a user would, through the X server, and lets the window
// take them.
void Type(const char* keys)
{
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)}),
        0);
    QTest::qWait(200);
}

class DesktopKeys : public ::testing::Test {
protected:
    DesktopKeys() : window(&dialogs, &clipboard)
    {
        window.resize(500, 400);
        window.show();
        window.activateWindow();
    }

    QAction* Action(const char* name) { return window.findChild<QAction*>(QString::fromLatin1(name)); }

    test_support::RecordingDialogs dialogs;
    test_support::FakeClipboard clipboard;
    TFrm_Main window;
};

TEST_F(DesktopKeys, TheMenusShowTheKeysAndCaptionsAndTooltipsStay)
{
    const struct {
        const char* action;
        const char* caption;
        const char* keys;
    } items[] = {
        {"mnuFileOpen", "&加载图像", "Ctrl+O"},
        {"mniSave", "保存图像", "Ctrl+S"},
        {"mnuExit", "&退出", "Ctrl+Q"},
        {"mnuClear", "清除图像", ""},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.action);
        EXPECT_EQ(Action(item.action)->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(Action(item.action)->shortcut().toString(), QString::fromLatin1(item.keys));
    }
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("tbTools"));
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* action;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {"btnCopy", "复制", "复制到剪切板"},
        {"btnPaste", "Paste", "从剪切板粘贴"},
        {"btnOpen", "加载图像", "打开图像文件"},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.action);
        EXPECT_EQ(Action(button.action)->text(), QString::fromUtf8(button.caption));
        EXPECT_EQ(bar->widgetForAction(Action(button.action))->toolTip(), QString::fromUtf8(button.tip));
    }
}

TEST_F(DesktopKeys, StandardKeysRunTheirCommands)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    Type("ctrl+o");  // the open dialog comes up (and is cancelled)
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);

    Type("ctrl+s");  // nothing to save yet
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("没有图像需要保存。"));

    ASSERT_TRUE(window.Bitmap().Replace(
        test_support::MakeGrey8(6, 4, [](unsigned x, unsigned) { return std::uint8_t(40 * x); })));
    Type("ctrl+c");
    EXPECT_EQ(clipboard.offers, 1);
    EXPECT_FALSE(clipboard.formats.isEmpty());

    window.Bitmap().Clear();
    Type("ctrl+v");
    EXPECT_TRUE(window.Bitmap().IsValid());
    EXPECT_EQ(window.Bitmap().GetWidth(), 6u);

    Type("ctrl+q");
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
