/*
 * Checks which keys and close requests end the image-information dialog while it is shown and
 * active. Each case opens it with a captured histogram and the list focused, then sends key clicks
 * or one of the shared close ways. It then polls visibility: a close is awaited for up to two
 * seconds, and staying open means still visible after 300 ms.
 */
#include "dialogs/img_info.h"

#include "document/common.h"
#include "support/recording_dialogs.h"
#include "close_ways.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The dialog as the user meets it: shown, active, the list holding the focus.
class ImgInfoKeys : public ::testing::Test {
protected:
    void Open()
    {
        ImgHist = {};
        ImgHist[0] = 1;
        ImgHistValid = true;
        dialog.show();
        dialog.activateWindow();
        // Key clicks reach focused widgets of the active window, so activation and list focus are
        // asserted before any key is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.lvImgInfo->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), dialog.lvImgInfo);
    }
    void TearDown() override
    {
        dialog.hide();
        // Clears the captured flag again so later tests do not inherit it.
        ImgHistValid = false;
    }

    bool Closes()
    {
        return QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000);
    }
    bool StaysOpen()
    {
        return !QTest::qWaitFor([&] { return !dialog.isVisible(); }, 300);
    }

    test_support::RecordingDialogs user;
    TFrm_ImgInfo dialog{nullptr, &user};
};

TEST_F(ImgInfoKeys, EscapeAndEnterLeaveItOpen)
{
    const struct {
        const char* name;
        std::function<QWidget*(TFrm_ImgInfo&)> target;
        Qt::Key key;
    } cases[] = {
        {"Escape in the list", [](TFrm_ImgInfo& d) { return d.lvImgInfo; }, Qt::Key_Escape},
        {"Return in the list", [](TFrm_ImgInfo& d) { return d.lvImgInfo; }, Qt::Key_Return},
        {"Enter in the list", [](TFrm_ImgInfo& d) { return d.lvImgInfo; }, Qt::Key_Enter},
        {"Escape on the dialog", [](TFrm_ImgInfo& d) { return &d; }, Qt::Key_Escape},
        {"Return on the dialog", [](TFrm_ImgInfo& d) { return &d; }, Qt::Key_Return},
        {"Escape on 确认", [](TFrm_ImgInfo& d) { return d.btnOK; }, Qt::Key_Escape},
    };
    Open();
    // One opening serves all these keys because none of them may close the dialog.
    for (const auto& c : cases) {
        QTest::keyClick(c.target(dialog), c.key);
        EXPECT_TRUE(StaysOpen()) << c.name;
    }
    // No key reached the export button, which would have asked for a file name.
    EXPECT_TRUE(user.fileDialogs.empty());
}

TEST_F(ImgInfoKeys, ConfirmAndTheWindowSystemsCloseEndIt)
{
    for (const CloseWay<TFrm_ImgInfo>& way : CloseWaysThroughOk<TFrm_ImgInfo>("确认")) {
        SCOPED_TRACE(way.name);
        // Every way closes the dialog, so it is reopened and refocused before each one.
        Open();
        way.close(dialog);
        EXPECT_TRUE(Closes());
    }
}

TEST_F(ImgInfoKeys, EnterOnTheExportButtonExportsAndStaysOpen)
{
    Open();
    dialog.btnSave->setFocus();
    QTest::keyClick(dialog.btnSave, Qt::Key_Return);
    // Exactly one file dialog shows that Enter on the focused button triggered the export once.
    EXPECT_EQ(user.fileDialogs.size(), 1u);
    EXPECT_TRUE(StaysOpen());
}

}  // namespace
