/*
 * Drives the main window through its actions and checks two things: what a user sees and what the
 * window records. What is seen covers the menu and toolbar layout, the three status panels, the
 * view's pixels and its tooltip. What is recorded covers the dialogs and the histogram, depth and
 * resolution values that an open stores outside the window. Each test opens pictures it writes
 * into the fixture's folder. Those stored values outlive a single open, so tests that check them
 * first reset or snapshot them.
 */
#include "shell/main_form_fixture.h"

#include "document/common.h"
#include "document/free_win_bitmap.h"
#include "operations/gaussian_noise_command.h"
#include "operations/mean_filter_command.h"
#include "operations/median_filter_command.h"
#include "shell/image_view.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>

#include <array>
#include <functional>
#include <optional>

namespace {

// The menu tree as "indent name caption" lines, separators as "-".
void Walk(const QList<QAction*>& actions, int depth, QStringList& lines)
{
    // Depth first: each submenu's items follow their parent's line, indented two more spaces per
    // level.
    for (QAction* action : actions) {
        const QString indent(depth * 2, u' ');
        if (action->isSeparator()) {
            // A separator keeps its object name but drops its text, so only its position is
            // checked.
            lines << indent + action->objectName() + QStringLiteral(" -");
            continue;
        }
        lines << indent + action->objectName() + u' ' + action->text();
        // Only actions that own a menu recurse; plain items end their branch.
        if (action->menu()) Walk(action->menu()->actions(), depth + 1, lines);
    }
}

TEST_F(MainFormTest, MenuTreeMatchesTheCommandTable)
{
    QStringList lines;
    Walk(window.menuBar()->actions(), 0, lines);
    // The list fixes order, object names and captions together, so moving, renaming or retitling
    // any item fails this test.
    const QStringList expected = {"mnuFile &文件",
                                  "  mnuFileOpen &加载图像",
                                  "  mniSave 保存图像",
                                  "  mnuClear 清除图像",
                                  "  mniFileSep -",
                                  "  mnuExit &退出",
                                  "mnuImage 图像处理",
                                  "  mnuConvert 图像转换",
                                  "    mnuGrayScale 转灰度图",
                                  "    mnuDither 半色调",
                                  "    mniBinarize 灰度图二值化",
                                  "      mniCustomizedBinarize 自定义阈值",
                                  "      mniOtsuBinarize 大津法阈值",
                                  "    mnuQuantize 彩图量化",
                                  "    mniColorCvt -",
                                  "    mnuTo4Bits To 4 Bits",
                                  "    mnuTo8Bits To 8 Bits",
                                  "    mnuTo16Bits555 To 16 Bits (555)",
                                  "    mnuTo16Bits565 To 16 Bits (565)",
                                  "    mnuTo24Bits To 24 Bits",
                                  "    mnuTo32Bits To 32 Bits",
                                  "  mniSimple 图像简单处理",
                                  "    mnuInvert 图像反色",
                                  "    mniGammaCorrect Gamma变换",
                                  "    mnuRotate 图像旋转",
                                  "      mnuClockwise 顺时针90度",
                                  "      mnuAntiClockwise 逆时针90度",
                                  "      mniRotateX 任意角度旋转",
                                  "    mnuImageFlip 图像翻转",
                                  "      mnuFlipHorz 水平翻转",
                                  "      mnuFlipVert 上下翻转",
                                  "    mniRescale 图像缩放",
                                  "      mniRescaleBilinear 双线性插值",
                                  "      mniBiCubic 双立方插值",
                                  "      mniLanczos Lanczos插值",
                                  "  mniFilterSpatialDomain 空域滤波",
                                  "    mniImNoise 添加噪音",
                                  "      mniSaltPepper 椒盐噪声",
                                  "      mniGaussianNoise 高斯噪声",
                                  "    mniAverageFlt 均值滤波",
                                  "    mniMediumFlt 中值滤波",
                                  "  mniImageMeta -",
                                  "  mniShowInfo 图像信息",
                                  "mniHelp 帮助",
                                  "  mniHelpTopics 帮助主题",
                                  "  mniAbout 关于"};
    EXPECT_EQ(lines, expected);
}

TEST_F(MainFormTest, ToolBarHasTheFiveButtonsWithTheirTooltips)
{
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("tbTools"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 29);
    QStringList buttons;
    // Separators become "|", so their positions between the buttons are checked as well.
    for (QAction* a : bar->actions())
        buttons << (a->isSeparator() ? QStringLiteral("|") : a->objectName() + u':' + a->toolTip());
    EXPECT_EQ(buttons,
              (QStringList{"btnOpen:打开图像文件", "|", "btnSave:保存", "|", "btnCopy:复制到剪切板",
                           "btnPaste:从剪切板粘贴", "|", "btnClear:清除图像"}));
    // Every button other than a separator must carry an icon; the object name identifies a failing
    // one.
    for (QAction* a : bar->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        }
    }
}

TEST_F(MainFormTest, SaveAndClearButtonsClickTheirMenuItems)
{
    int saves = 0, clears = 0;
    // The counters listen only to the menu items, so they reach 1 only if each toolbar button
    // forwards to its item.
    QObject::connect(Action("mniSave"), &QAction::triggered, [&] { ++saves; });
    QObject::connect(Action("mnuClear"), &QAction::triggered, [&] { ++clears; });
    Action("btnSave")->trigger();
    Action("btnClear")->trigger();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(clears, 1);
}

TEST_F(MainFormTest, StartsWithoutAnImage)
{
    EXPECT_FALSE(ImageMenuEnabled());
    // Once an image is open, panels 0 to 2 hold load time, size and depth; before that all three
    // are empty.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(window.PanelText(i).isEmpty());
    }
    // With no image the view paints only its background, checked as grey 73 on every pixel of a
    // 120 by 80 grab. ASSERT stops at the first wrong pixel instead of reporting thousands.
    window.View()->resize(120, 80);
    const QImage shot = window.View()->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            ASSERT_EQ(shot.pixel(x, y), qRgb(73, 73, 73));
        }
}

TEST_F(MainFormTest, OpeningAFileShowsItAndCapturesTheFacts)
{
    // Reset first, so the later check proves this open set the flag and not an earlier test.
    ImgHistValid = false;
    OpenFile(WritePicture(640, 480, 24, "photo.png"));
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].title, QStringLiteral("Open file ..."));
    EXPECT_TRUE(
        dialogs.fileDialogs[0].filter.startsWith(QStringLiteral("All supported formats|*.;*.;")));
    EXPECT_TRUE(ImageMenuEnabled());
    EXPECT_TRUE(window.PanelText(0).startsWith(QStringLiteral("加载用时： ")));
    EXPECT_TRUE(window.PanelText(0).endsWith(QStringLiteral(" 毫秒")));
    EXPECT_EQ(window.PanelText(1), QStringLiteral("640x480"));
    EXPECT_EQ(window.PanelText(2), QStringLiteral("图像位深：24"));
    EXPECT_TRUE(ImgHistValid);
    // All 640 x 480 = 307200 pixels share one colour, so the whole count must land in a single
    // bin.
    EXPECT_EQ(ImgHist[8], 640u * 480u);  // grey level of (9, 8, 7)
    EXPECT_EQ(ImgBpp, 24);
    EXPECT_EQ(ImgResX, 72);
    EXPECT_EQ(ImgResY, 300);
}

// A photo of many colours, large enough to be counted in row bands: the
// captured counts must be the library's for the image as opened.
TEST_F(MainFormTest, OpeningAPhotoCapturesTheLibrarysHistogram)
{
    // The multiply and xor spread the channels over many levels, so most histogram bins are filled
    // and a miscount in any band shows.
    auto photo = test_support::MakeColour(1024, 700, 24, [](unsigned x, unsigned y) {
        const unsigned mix = (x * 2654435761u) ^ (y * 40503u);
        return test_support::Rgb(std::uint8_t(mix >> 8), std::uint8_t(x + y), std::uint8_t(mix >> 20));
    });
    ASSERT_TRUE(test_support::SaveAs(photo.get(), dir.File("photo.png")));
    ImgHistValid = false;
    OpenFile(dir.File("photo.png"));
    ASSERT_TRUE(ImgHistValid);
    std::array<DWORD, 256> library{};
    // The library's counts are taken from the window's bitmap after the open, so whatever the open
    // did to the image is on both sides.
    ASSERT_TRUE(FreeImage_GetHistogram(window.Bitmap().Dib(), library.data(), FICC_BLACK));
    for (unsigned level = 0; level < 256; ++level) {
        ASSERT_EQ(ImgHist[level], library[level]) << "level " << level;
    }
}

TEST_F(MainFormTest, OpeningALowDepthImageWithdrawsTheHistogramButKeepsItsCounts)
{
    OpenFile(WritePicture(4, 4, 24, "first.png"));
    // Snapshot from the 24-bit open; the 1-bit open must mark the counts invalid yet leave the
    // array as it was.
    const auto counts = ImgHist;
    auto bilevel = test_support::MakePalette(4, 4, 1, [](unsigned x, unsigned) { return x; });
    ASSERT_TRUE(test_support::SaveAs(bilevel.get(), dir.File("bilevel.png")));
    OpenFile(dir.File("bilevel.png"));
    EXPECT_FALSE(ImgHistValid);
    EXPECT_EQ(ImgHist, counts);
    EXPECT_EQ(ImgBpp, 1);
    EXPECT_TRUE(ImageMenuEnabled());
}

TEST_F(MainFormTest, AFileThatCannotBeOpenedChangesNothingAndSaysWhy)
{
    // A good 30 by 20 open sets a known state for every failing open below to be compared against.
    OpenFile(WritePicture(30, 20, 8, "good.png"));
    const QString panels[] = {window.PanelText(0), window.PanelText(1), window.PanelText(2)};
    const auto counts = ImgHist;
    const int resX = ImgResX;
    // These bytes exist on disk but are no JPEG, giving a decode failure distinct from
    // missing.png, which does not exist at all.
    FILE* f = std::fopen(dir.File("broken.jpg").c_str(), "wb");
    std::fputs("not really a jpeg", f);
    std::fclose(f);

    struct Case {
        std::string path;
        const char* reason;
    };
    // Each failure kind has its own reason text, so the two must be told apart in the warning.
    for (const Case& c : {Case{dir.File("broken.jpg"), "文件已损坏，无法读取图像。"},
                          Case{dir.File("missing.png"), "文件不存在或无法读取。"}}) {
        // Cleared each round, so a size of 1 means this open alone raised exactly one warning.
        dialogs.messages.clear();
        OpenFile(c.path);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.path;
        EXPECT_EQ(dialogs.messages[0].text,
                  QStringLiteral("无法打开图像文件“%1”：%2")
                      .arg(QString::fromStdString(c.path), QString::fromUtf8(c.reason)));
        EXPECT_TRUE(dialogs.messages[0].caption.isEmpty());
        EXPECT_EQ(dialogs.messages[0].icon, platform::MessageIcon::kWarning);
        // Width 30 shows the previously opened bitmap is still the window's.
        EXPECT_EQ(window.Bitmap().GetWidth(), 30u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(window.PanelText(i), panels[i]);
        }
        EXPECT_TRUE(ImgHistValid);
        EXPECT_EQ(ImgHist, counts);
        EXPECT_EQ(ImgResX, resX);
        EXPECT_TRUE(ImageMenuEnabled());
    }
}

TEST_F(MainFormTest, CancellingTheOpenDialogChangesNothing)
{
    Action("mnuFileOpen")->trigger();  // the script answers Cancel
    // The one dialog shown was cancelled; afterwards the window still has no bitmap and the image
    // menu stays off.
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(window.Bitmap().IsValid());
    EXPECT_TRUE(window.PanelText(1).isEmpty());
    EXPECT_FALSE(ImageMenuEnabled());
}

TEST_F(MainFormTest, TheOpenDialogRemembersTheLastFile)
{
    const std::string path = WritePicture(5, 5, 24, "remember.png");
    OpenFile(path);
    // The toolbar open button shares the menu's path, so its dialog is seeded with the file the
    // first dialog returned.
    Action("btnOpen")->trigger();
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs[1].fileName, QString::fromStdString(path));
}

TEST_F(MainFormTest, OpeningTheSimpleSubmenuRefreshesTheDepthPanel)
{
    OpenFile(WritePicture(8, 8, 24, "simple.png"));
    // The depth changes behind the window's back, so the depth panel still reads 24 until
    // something refreshes it.
    window.Bitmap().ConvertTo8Bits();
    auto* simple = window.findChild<QMenu*>(QStringLiteral("mniSimple"));
    ASSERT_NE(simple, nullptr);
    // Emitting aboutToShow stands in for the user opening the submenu; the panel must then read
    // the new depth of 8.
    emit simple->aboutToShow();
    EXPECT_EQ(window.PanelText(2), QStringLiteral("图像位深：8"));
    EXPECT_EQ(window.Bitmap().GetBitsPerPixel(), 8u);
}

// The three exercise items do what their commands do when called directly,
// whatever a student has written there: the same messages and prompts (each
// prompt cancelled), and for the filters the same pixels.
TEST_F(MainFormTest, TheExerciseItemsReachTheirCommands)
{
    const pixels::BitmapPtr picture = test_support::MakeColour(9, 7, 24, [](unsigned x, unsigned y) {
        return test_support::Rgb(std::uint8_t(x * 29), std::uint8_t(y * 31 + x * x),
                                 std::uint8_t((x ^ y) * 17));
    });
    ASSERT_TRUE(test_support::SaveAs(picture.get(), dir.File("exercise.png")));
    // Only the direct call draws from this seeded source, so noise results are compared by size
    // and depth, not pixels.
    platform::RandomSource random(5);
    const struct {
        const char* item;
        std::function<void(DocumentWindow&)> command;
        bool deterministic;
    } cases[] = {
        {"mniAverageFlt", operations::mniAverageFltClick, true},
        {"mniMediumFlt", operations::mniMediumFltClick, true},
        {"mniGaussianNoise", [&](DocumentWindow& w) { operations::mniGaussianNoiseClick(w, random); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        OpenFile(dir.File("exercise.png"));
        test_support::FakeWindow direct;
        // The direct side gets a clone of the freshly opened bitmap, so both commands start from
        // identical pixels.
        ASSERT_TRUE(direct.bitmap.Replace(pixels::BitmapPtr(FreeImage_Clone(window.Bitmap().Dib()))));
        // Cleared after the open, so only what the item itself raises is compared with the fake
        // window's own recordings.
        dialogs.messages.clear();
        dialogs.prompts.clear();

        // The menu item runs first on the window, then the same command runs on the fake window;
        // each side records into its own dialogs.
        Action(c.item)->trigger();
        c.command(direct);

        ASSERT_EQ(dialogs.messages.size(), direct.dialogs.messages.size());
        // Messages must agree one by one, in order, on text, caption and icon.
        for (std::size_t i = 0; i < dialogs.messages.size(); ++i) {
            EXPECT_EQ(dialogs.messages[i].text, direct.dialogs.messages[i].text);
            EXPECT_EQ(dialogs.messages[i].caption, direct.dialogs.messages[i].caption);
            EXPECT_EQ(dialogs.messages[i].icon, direct.dialogs.messages[i].icon);
        }
        ASSERT_EQ(dialogs.prompts.size(), direct.dialogs.prompts.size());
        for (std::size_t i = 0; i < dialogs.prompts.size(); ++i) {
            EXPECT_EQ(dialogs.prompts[i].caption, direct.dialogs.prompts[i].caption);
            EXPECT_EQ(dialogs.prompts[i].label, direct.dialogs.prompts[i].label);
        }
        EXPECT_EQ(window.Bitmap().GetWidth(), direct.bitmap.GetWidth());
        EXPECT_EQ(window.Bitmap().GetHeight(), direct.bitmap.GetHeight());
        EXPECT_EQ(window.Bitmap().GetBitsPerPixel(), direct.bitmap.GetBitsPerPixel());
        if (c.deterministic) {
            EXPECT_TRUE(test_support::SamePixels(window.Bitmap().Dib(), direct.bitmap.Dib()));
        }
    }
}

// The read-out is the view's tooltip alone: the status panels keep what the
// commands wrote, and no status message appears.
TEST_F(MainFormTest, HoveringTheImageShowsItsPixelAndLeavesTheStatusBar)
{
    OpenFile(WritePicture(8, 8, 24, "hover.png"));
    std::array<QString, 3> panels;
    for (int i = 0; i < 3; ++i) panels[i] = window.PanelText(i);
    // Renders the view once before the tooltip request, so it has painted its image at its current
    // size.
    window.View()->grab();

    const QPoint centre = window.View()->rect().center();
    // A ToolTip help event at the view's centre is what a hover produces; sendEvent delivers it at
    // once, so the tooltip can be read right after.
    QHelpEvent help(QEvent::ToolTip, centre, window.View()->mapToGlobal(centre));
    QCoreApplication::sendEvent(window.View(), &help);

    EXPECT_TRUE(QToolTip::isVisible());
    // Every pixel is (9, 8, 7), so the read-out must end with those channels whatever coordinates
    // come before them.
    EXPECT_TRUE(QToolTip::text().endsWith(QStringLiteral(")  R 9  G 8  B 7")))
        << QToolTip::text().toStdString();
    // The tooltip is exactly the view's read-out for that point, and nothing is written to the
    // panels or the status message.
    EXPECT_EQ(QToolTip::text(), window.View()->ReadoutAt(centre));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(window.PanelText(i), panels[i]) << i;
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    // Hidden so the tooltip does not stay visible into later tests.
    QToolTip::hideText();
}

TEST_F(MainFormTest, ClearFromTheToolBarWithdrawsTheImage)
{
    OpenFile(WritePicture(8, 8, 24, "clear.png"));
    // The toolbar button must undo everything an open set: bitmap, image menu, histogram flag and
    // all three panels.
    Action("btnClear")->trigger();
    EXPECT_FALSE(window.Bitmap().IsValid());
    EXPECT_FALSE(ImageMenuEnabled());
    EXPECT_FALSE(ImgHistValid);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(window.PanelText(i).isEmpty());
    }
}

TEST_F(MainFormTest, ExitClosesTheWindow)
{
    window.show();
    ASSERT_TRUE(window.isVisible());
    // No confirmation is expected: the window hides at once and no message is recorded.
    Action("mnuExit")->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
