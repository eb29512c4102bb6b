/*
 * Tests the image-information dialog against global image facts: its fixed layout and tab order,
 * the three-row property list rebuilt on each showing, and the grey-level tooltip under the
 * pointer. It also covers when the dialog may open and how it exports the chart. The fixture
 * snapshots ImgHist, ImgHistValid, ImgBpp, ImgResX and ImgResY in SetUp and restores them in
 * TearDown, since cases change them. File dialogs and messages go to a RecordingDialogs object
 * handed to the dialog; a test queues the file dialog's answer with AnswerFileDialog before
 * clicking Save, then inspects what was recorded.
 */
#include "dialogs/chart_check.h"
#include "dialogs/img_info.h"

#include "document/clear_command.h"
#include "document/common.h"
#include "document/free_bitmap.h"
#include "support/fake_window.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <FreeImage.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::MessageIcon;

// Every case starts from fresh facts and leaves them as it found them.
class ImgInfoDialog : public ::testing::Test {
protected:
    void SetUp() override { saved_ = {ImgHist, ImgHistValid, ImgBpp, ImgResX, ImgResY}; }
    void TearDown() override
    {
        ImgHist = saved_.hist;
        ImgHistValid = saved_.valid;
        ImgBpp = saved_.bpp;
        ImgResX = saved_.resX;
        ImgResY = saved_.resY;
    }

    // Reads the three columns of one top-level row of the property list as text.
    QStringList Row(int index) const
    {
        const QTreeWidgetItem* item = dialog.lvImgInfo->topLevelItem(index);
        return {item->text(0), item->text(1), item->text(2)};
    }

    static QWidget* NextTabStop(QWidget* from)
    {
        // Follows the focus chain from `from`, skipping widgets whose policy lacks Tab focus. If
        // none qualifies, the walk comes back round and returns `from`.
        QWidget* next = from->nextInFocusChain();
        while (next != from && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        return next;
    }

    void MoveOverChart(int x)
    {
        // y = 100 lies inside the 193-pixel-high chart, so only x decides the level.
        const QPointF at(x, 100);
        QMouseEvent move(QEvent::MouseMove, at, dialog.pbHist->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move synchronously, so the tooltip can be read as soon as this
        // returns.
        QCoreApplication::sendEvent(dialog.pbHist, &move);
    }

    struct Facts {
        dialogs::Histogram hist;
        bool valid;
        std::int32_t bpp, resX, resY;
    } saved_{};
    test_support::RecordingDialogs user;
    TFrm_ImgInfo dialog{nullptr, &user};
};

TEST_F(ImgInfoDialog, WindowAndControlsAreLaidOutInLogicalPixels)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("图像信息"));
    EXPECT_EQ(dialog.minimumSize(), QSize(527, 378));
    EXPECT_EQ(dialog.maximumSize(), QSize(527, 378));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    const struct {
        QWidget* widget;
        QRect geometry;
    } controls[] = {
        {dialog.pbHist, {8, 8, 512, 193}},
        {dialog.lvImgInfo, {8, 207, 511, 134}},
        {dialog.btnOK, {444, 345, 75, 25}},
        {dialog.btnSave, {344, 345, 83, 25}},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.widget->parentWidget(), &dialog);
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.widget->objectName().toStdString();
    }
    EXPECT_EQ(dialog.pbHist->cursor().shape(), Qt::CrossCursor);
    // The chart takes no focus, which keeps it out of the tab order checked below.
    EXPECT_EQ(dialog.pbHist->focusPolicy(), Qt::NoFocus);

    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("确认"));
    EXPECT_EQ(dialog.btnOK->accessibleName(), dialog.btnOK->text());
    EXPECT_EQ(dialog.btnSave->text(), QStringLiteral("保存直方图"));
    EXPECT_EQ(dialog.btnSave->accessibleName(), dialog.btnSave->text());
    EXPECT_FALSE(dialog.lvImgInfo->accessibleName().isEmpty());

    const QTreeWidgetItem* header = dialog.lvImgInfo->headerItem();
    ASSERT_EQ(dialog.lvImgInfo->columnCount(), 3);
    const struct {
        QString title;
        int width;
    } columns[] = {
        {QStringLiteral("属性"), 150}, {QStringLiteral("值"), 150}, {QStringLiteral("备注"), 200}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(header->text(i), columns[i].title);
        EXPECT_EQ(dialog.lvImgInfo->columnWidth(i), columns[i].width);
    }
    EXPECT_EQ(dialog.lvImgInfo->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(dialog.lvImgInfo->rootIsDecorated());

    // Tab order: the list, then OK, then Save (the list's own scroll bars
    // and header take no focus).
    EXPECT_EQ(NextTabStop(dialog.lvImgInfo), dialog.btnOK);
    EXPECT_EQ(NextTabStop(dialog.btnOK), dialog.btnSave);
    EXPECT_EQ(NextTabStop(dialog.btnSave), dialog.lvImgInfo);
}

TEST_F(ImgInfoDialog, PropertyListIsRebuiltFromTheFactsOnEveryShowing)
{
    ImgBpp = 24;
    ImgResX = 300;
    ImgResY = 72;
    dialog.show();
    ASSERT_EQ(dialog.lvImgInfo->topLevelItemCount(), 3);
    EXPECT_EQ(Row(0), (QStringList{"位深", "24", "Bits Per Pixel"}));
    EXPECT_EQ(Row(1), (QStringList{"水平分辨率", "300", "Dots Per Inch"}));
    EXPECT_EQ(Row(2), (QStringList{"垂直分辨率", "72", "Dots Per Inch"}));

    // The dialog object survives closing, so the next show must rebuild its rows from the changed
    // facts.
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible());
    ImgBpp = 8;
    ImgResX = 12345678;  // no digit grouping
    ImgResY = -3;
    // Showing again rebuilds all three rows from the new facts; a negative resolution is shown as
    // it is.
    dialog.show();
    ASSERT_EQ(dialog.lvImgInfo->topLevelItemCount(), 3);
    EXPECT_EQ(Row(0), (QStringList{"位深", "8", "Bits Per Pixel"}));
    EXPECT_EQ(Row(1), (QStringList{"水平分辨率", "12345678", "Dots Per Inch"}));
    EXPECT_EQ(Row(2), (QStringList{"垂直分辨率", "-3", "Dots Per Inch"}));
    dialog.hide();
}

TEST_F(ImgInfoDialog, TooltipFollowsThePointerAndStaysAcrossShowings)
{
    // There is no tooltip until the pointer first moves over the chart.
    EXPECT_TRUE(dialog.pbHist->toolTip().isEmpty());
    const struct {
        int x;
        const char16_t* hint;
    } moves[] = {{0, u"当前灰度：0"}, {1, u"当前灰度：0"},     {3, u"当前灰度：2"},
                 {5, u"当前灰度：2"}, {510, u"当前灰度：255"}, {511, u"当前灰度：256"}};
    // Each move replaces the tooltip with the level nearest x/2: x = 3 and x = 5 both give 2, and
    // x = 511 gives 256.
    for (const auto& m : moves) {
        MoveOverChart(m.x);
        EXPECT_EQ(dialog.pbHist->toolTip(), QString::fromUtf16(m.hint)) << "x = " << m.x;
    }
    // Hiding and showing again keep the tooltip of the last move, x = 511.
    dialog.show();
    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.pbHist->toolTip(), QStringLiteral("当前灰度：256"));
    dialog.hide();
}

TEST_F(ImgInfoDialog, OpensOnlyForAHeldImageWithACapturedHistogram)
{
    const struct {
        const char* name;
        bool holdImage;
        bool histValid;
        bool opens;
    } cases[] = {
        {"no image", false, true, false},
        {"no histogram captured", true, false, false},
        {"neither", false, false, false},
        {"image and histogram", true, true, true},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh bitmap, holding an image only when the case asks for one.
        TFreeBitmap bitmap;
        if (c.holdImage)
            bitmap.Replace(test_support::MakeGrey8(4, 4, [](unsigned, unsigned) { return 9; }));
        ImgHistValid = c.histValid;
        EXPECT_EQ(CanShowImageInfo(bitmap), c.opens) << c.name;
    }

    // The clear command withdraws the histogram: closed again even with a
    // new image pasted in, until a file is opened.
    test_support::FakeWindow window;
    window.bitmap.Replace(test_support::MakeGrey8(4, 4, [](unsigned, unsigned) { return 9; }));
    ImgHistValid = true;
    ASSERT_TRUE(CanShowImageInfo(window.bitmap));
    document::mnuClearClick(window);
    EXPECT_FALSE(CanShowImageInfo(window.bitmap));
    // Holding an image again is not enough, so the clear withdrew the histogram and not only the
    // image.
    window.bitmap.Replace(test_support::MakeGrey8(2, 2, [](unsigned, unsigned) { return 1; }));
    EXPECT_FALSE(CanShowImageInfo(window.bitmap));
}

QRgb PixelOf(FIBITMAP* dib, int x, int y)
{
    // The pixel read from the bitmap is repacked as an opaque QRgb for ChartMatches.
    const RGBQUAD c = test_support::PixelAt(dib, unsigned(x), unsigned(y));
    return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

TEST_F(ImgInfoDialog, ExportWritesTheChartAsBmpWhateverTheNameAndRemembersIt)
{
    // The largest count, 4, reaches full height at both ends, and 2 of 4 lands exactly on a half.
    ImgHist = {};
    ImgHist[0] = 4;
    ImgHist[1] = 2;
    ImgHist[2] = 1;
    ImgHist[128] = 3;
    ImgHist[255] = 4;
    ImgHistValid = true;
    test_support::TempDir dir;
    // The name ends in .png, yet the file written must still be BMP.
    const std::string path = dir.File("chart.png");
    // The answer is queued before the click that opens the file dialog.
    user.AnswerFileDialog(QString::fromStdString(path));
    dialog.show();
    dialog.btnSave->click();

    ASSERT_EQ(user.fileDialogs.size(), 1u);
    const platform::FileDialogSettings& shown = user.fileDialogs[0];
    EXPECT_EQ(shown.kind, platform::FileDialogSettings::Kind::kSave);
    EXPECT_EQ(shown.title, QStringLiteral("请输入文件名"));
    EXPECT_EQ(shown.filter, QStringLiteral("BMP位图文件|*.bmp"));
    EXPECT_EQ(shown.defaultExtension, QStringLiteral(".bmp"));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, QStringLiteral("直方图保存成功！"));
    EXPECT_TRUE(user.messages[0].caption.isEmpty());
    EXPECT_EQ(user.messages[0].icon, MessageIcon::kInformation);

    // FreeImage identifies the type from the file's contents, which shows BMP data was written
    // despite the .png name.
    ASSERT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_BMP);
    pixels::BitmapPtr saved(FreeImage_Load(FIF_BMP, path.c_str(), 0));
    ASSERT_TRUE(saved);
    EXPECT_EQ(FreeImage_GetWidth(saved.get()), 512u);
    EXPECT_EQ(FreeImage_GetHeight(saved.get()), 193u);
    const std::array<int, 256> heights = dialogs_test::ExactBarHeights(ImgHist);
    // 2 of 4 is 96.5, rounded to the even 96; 1 of 4 is 48.25, which gives 48.
    EXPECT_EQ(heights[1], 96);
    EXPECT_EQ(heights[2], 48);
    EXPECT_TRUE(
        dialogs_test::ChartMatches([&](int x, int y) { return PixelOf(saved.get(), x, y); }, heights));

    // The next export starts from the name chosen; cancelling it writes and
    // says nothing.
    QFile::remove(QString::fromStdString(path));
    // With the first file removed, the exists check below can show that the cancelled second
    // export wrote nothing.
    dialog.btnSave->click();
    ASSERT_EQ(user.fileDialogs.size(), 2u);
    // The second dialog is preset with the name chosen in the first.
    EXPECT_EQ(user.fileDialogs[1].fileName, QString::fromStdString(path));
    // There is still only the first success message, since cancelling shows nothing.
    EXPECT_EQ(user.messages.size(), 1u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    dialog.hide();
}

TEST_F(ImgInfoDialog, FailedWriteShowsTheErrorAndNoSuccess)
{
    test_support::TempDir dir;
    const std::string locked = dir.File("locked");
    // Mode 0555 makes the folder readable but not writable.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    const struct {
        const char* name;
        std::string path;
        bool applies;
    } cases[] = {
        {"folder missing", dir.File("missing/chart.bmp"), true},
        // Root writes into read-only folders regardless.
        {"read-only folder", locked + "/chart.bmp", geteuid() != 0},
    };
    ImgHist = {};
    ImgHist[10] = 1;
    for (const auto& c : cases) {
        // The read-only case is skipped when running as root.
        if (!c.applies) continue;
        // Messages are cleared per case so each click is judged by its own single message.
        user.messages.clear();
        const QString name = QString::fromStdString(c.path);
        user.AnswerFileDialog(name);
        dialog.btnSave->click();
        ASSERT_EQ(user.messages.size(), 1u) << c.name;
        EXPECT_EQ(user.messages[0].icon, MessageIcon::kError) << c.name;
        // The error names the chosen path, whichever case failed.
        EXPECT_TRUE(user.messages[0].text.contains(name)) << user.messages[0].text.toStdString();
        EXPECT_NE(user.messages[0].text, QStringLiteral("直方图保存成功！"));
        // A failed export leaves no file behind under the chosen name.
        EXPECT_FALSE(QFile::exists(name)) << c.name;
    }
    // Restores write permission on the folder made read-only above.
    chmod(locked.c_str(), 0755);
}

}  // namespace
