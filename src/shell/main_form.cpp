/*
 * Builds the main window's menus, tool bar, status bar and central image view, then routes most
 * menu items and tool buttons to document or operations commands that work on the window through
 * DocumentWindow. The window owns the bitmap, which the view shows by reference. It lends the
 * commands its dialogs, clipboard, status panels, the image menu's enabled state and a nested busy
 * cursor. Construction has to run in order: the bitmap before the view, the actions before the
 * menus and tool bar that hold them, and the menus before FormCreate enables one. Dropped files
 * and names given from outside reach the same open command as the menu item.
 */
#include "shell/main_form.h"

#include "document/free_win_bitmap.h"
#include "dialogs/img_info.h"
#include "document/clear_command.h"
#include "document/clipboard_commands.h"
#include "document/open_command.h"
#include "document/save_command.h"
#include "operations/gaussian_noise_command.h"
#include "operations/mean_filter_command.h"
#include "operations/median_filter_command.h"
#include "operations/noise_command.h"
#include "operations/one_click_commands.h"
#include "operations/otsu_command.h"
#include "operations/parameterised_commands.h"
#include "platform/random_source.h"
#include "platform/ui/qt_clipboard.h"
#include "platform/ui/widget_dialogs.h"
#include "shell/action_command.h"
#include "shell/dropped_file.h"
#include "shell/help_command.h"
#include "shell/image_view.h"
#include "shell/program_info.h"
#include "shell/tool_icons.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

// A null dialogs or clipboard makes the window build a real one and own it in FOwnDialogs or
// FOwnClipboard. A non-null one stays the caller's and must stay valid while the window is used,
// because only the pointer is kept.
TFrm_Main::TFrm_Main(platform::UserDialogs* dialogs, platform::Clipboard* clipboard, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Frm_Main"));
    if (!dialogs) {
        FOwnDialogs = std::make_unique<platform::WidgetDialogs>(this);
        dialogs = FOwnDialogs.get();
    }
    FDialogs = dialogs;
    if (!clipboard) {
        FOwnClipboard = std::make_unique<platform::QtClipboard>();
        clipboard = FOwnClipboard.get();
    }
    FClipboard = clipboard;
    setWindowTitle(MainCaption());
    // The 29 and 23 added to the height match the fixed heights that CreateToolBar and
    // CreateStatusBar give the tool bar and status bar.
    resize(707, 469 + 29 + 23);

    // The bitmap is made before the view because the view holds a reference to it; both live
    // exactly as long as the window.
    FBitmap = std::make_unique<TFreeWinBitmap>(FIT_BITMAP, 0, 0, 0);
    FView = new ImageView(*FBitmap, this);
    setCentralWidget(FView);
    // Actions come first because menus and tool bar only add actions that already exist, and
    // FormCreate then switches a menu that must already exist.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    FormCreate();
    setAcceptDrops(true);
}

// FormDestroy: the image object, its display copy and bitmap go with the window.
TFrm_Main::~TFrm_Main() = default;

void TFrm_Main::FormCreate()
{
    // The image menu starts enabled only if the bitmap just made is valid; commands change it
    // later through SetImageMenuEnabled.
    SetImageMenuEnabled(FBitmap->IsValid());
    // The open dialog's filter, which asks the image library, is made at the
    // first open: the library is loaded after the window's first frame.
    QPalette palette = FView->palette();
    // This colour is what fills the strips beside a fitted image, which the view paints in its
    // window colour.
    palette.setColor(QPalette::Window, QColor(73, 73, 73));
    FView->setPalette(palette);
}

QAction* TFrm_Main::MakeAction(const char* name, const QString& caption)
{
    // Parented to the window, so Qt deletes every action along with it; the object name repeats
    // the field name so the action can be found by that name.
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void TFrm_Main::CreateActions()
{
    mnuFileOpen = MakeAction("mnuFileOpen", QStringLiteral("&加载图像"));
    mniSave = MakeAction("mniSave", QStringLiteral("保存图像"));
    mnuClear = MakeAction("mnuClear", QStringLiteral("清除图像"));
    mnuExit = MakeAction("mnuExit", QStringLiteral("&退出"));
    // The desktop's own keys for these commands, shown in the menu.
    mnuFileOpen->setShortcut(QKeySequence::Open);
    mniSave->setShortcut(QKeySequence::Save);
    mnuExit->setShortcut(QKeySequence::Quit);

    // The one-click items and the three rescale items each carry their
    // command; one handler per group reads it from the sender.
    using operations::OneClickCommand;
    using operations::RescaleItem;
    // Every one-click action goes to the same handler, mnuFlipHorzClick, whatever its caption;
    // only the command it carries decides the work.
    const auto oneClick = [this](const char* name, const QString& caption, OneClickCommand command) {
        QAction* action = CarryCommand(MakeAction(name, caption), command);
        connect(action, &QAction::triggered, this, &TFrm_Main::mnuFlipHorzClick);
        return action;
    };
    // Likewise, all three rescale actions go to mniRescaleBilinearClick and differ only in the
    // item they carry.
    const auto rescale = [this](const char* name, const QString& caption, RescaleItem item) {
        QAction* action = CarryCommand(MakeAction(name, caption), item);
        connect(action, &QAction::triggered, this, &TFrm_Main::mniRescaleBilinearClick);
        return action;
    };

    mnuGrayScale = oneClick("mnuGrayScale", QStringLiteral("转灰度图"), OneClickCommand::mnuGrayScale);
    mnuDither = oneClick("mnuDither", QStringLiteral("半色调"), OneClickCommand::mnuDither);
    mniCustomizedBinarize = oneClick("mniCustomizedBinarize", QStringLiteral("自定义阈值"),
                                     OneClickCommand::mniCustomizedBinarize);
    // Otsu thresholding is a plain action, not a one-click one, and gets its own handler below, as
    // do invert, gamma correction and arbitrary rotation.
    mniOtsuBinarize = MakeAction("mniOtsuBinarize", QStringLiteral("大津法阈值"));
    mnuQuantize = oneClick("mnuQuantize", QStringLiteral("彩图量化"), OneClickCommand::mnuQuantize);
    mnuTo4Bits = oneClick("mnuTo4Bits", QStringLiteral("To 4 Bits"), OneClickCommand::mnuTo4Bits);
    mnuTo8Bits = oneClick("mnuTo8Bits", QStringLiteral("To 8 Bits"), OneClickCommand::mnuTo8Bits);
    mnuTo16Bits555 =
        oneClick("mnuTo16Bits555", QStringLiteral("To 16 Bits (555)"), OneClickCommand::mnuTo16Bits555);
    mnuTo16Bits565 =
        oneClick("mnuTo16Bits565", QStringLiteral("To 16 Bits (565)"), OneClickCommand::mnuTo16Bits565);
    mnuTo24Bits = oneClick("mnuTo24Bits", QStringLiteral("To 24 Bits"), OneClickCommand::mnuTo24Bits);
    mnuTo32Bits = oneClick("mnuTo32Bits", QStringLiteral("To 32 Bits"), OneClickCommand::mnuTo32Bits);

    mnuInvert = MakeAction("mnuInvert", QStringLiteral("图像反色"));
    mniGammaCorrect = MakeAction("mniGammaCorrect", QStringLiteral("Gamma变换"));
    mnuClockwise = oneClick("mnuClockwise", QStringLiteral("顺时针90度"), OneClickCommand::mnuClockwise);
    mnuAntiClockwise =
        oneClick("mnuAntiClockwise", QStringLiteral("逆时针90度"), OneClickCommand::mnuAntiClockwise);
    mniRotateX = MakeAction("mniRotateX", QStringLiteral("任意角度旋转"));
    mnuFlipHorz = oneClick("mnuFlipHorz", QStringLiteral("水平翻转"), OneClickCommand::mnuFlipHorz);
    mnuFlipVert = oneClick("mnuFlipVert", QStringLiteral("上下翻转"), OneClickCommand::mnuFlipVert);
    mniRescaleBilinear =
        rescale("mniRescaleBilinear", QStringLiteral("双线性插值"), RescaleItem::mniRescaleBilinear);
    mniBiCubic = rescale("mniBiCubic", QStringLiteral("双立方插值"), RescaleItem::mniBiCubic);
    mniLanczos = rescale("mniLanczos", QStringLiteral("Lanczos插值"), RescaleItem::mniLanczos);

    mniSaltPepper = MakeAction("mniSaltPepper", QStringLiteral("椒盐噪声"));
    mniGaussianNoise = MakeAction("mniGaussianNoise", QStringLiteral("高斯噪声"));
    mniAverageFlt = MakeAction("mniAverageFlt", QStringLiteral("均值滤波"));
    mniMediumFlt = MakeAction("mniMediumFlt", QStringLiteral("中值滤波"));
    mniShowInfo = MakeAction("mniShowInfo", QStringLiteral("图像信息"));
    mniHelpTopics = MakeAction("mniHelpTopics", QStringLiteral("帮助主题"));
    mniAbout = MakeAction("mniAbout", QStringLiteral("关于"));

    // Tool buttons carry a caption they do not display, and a tooltip.
    const QList<QIcon> pictures = ToolPictures();
    // The picture argument is a ToolPicture value, which indexes the list ToolPictures returns in
    // that enum's order.
    const auto button = [&](const char* name, const QString& caption, const QString& tip, int picture) {
        QAction* action = MakeAction(name, caption);
        action->setToolTip(tip);
        action->setIcon(pictures[picture]);
        return action;
    };
    btnOpen =
        button("btnOpen", QStringLiteral("加载图像"), QStringLiteral("打开图像文件"), kOpenPicture);
    btnSave = button("btnSave", QStringLiteral("btnSave"), QStringLiteral("保存"), kSavePicture);
    btnCopy = button("btnCopy", QStringLiteral("复制"), QStringLiteral("复制到剪切板"), kCopyPicture);
    btnPaste =
        button("btnPaste", QStringLiteral("Paste"), QStringLiteral("从剪切板粘贴"), kPastePicture);
    btnClear = button("btnClear", QStringLiteral("Clear"), QStringLiteral("清除图像"), kClearPicture);
    // Copy and paste have no menu items; their keys work anywhere in the
    // window and run the buttons' commands.
    btnCopy->setShortcut(QKeySequence::Copy);
    btnPaste->setShortcut(QKeySequence::Paste);

    connect(mnuFileOpen, &QAction::triggered, this, &TFrm_Main::mnuFileOpenClick);
    // The open button and the open menu item call the same handler directly, so both share the
    // same open-dialog settings.
    connect(btnOpen, &QAction::triggered, this, &TFrm_Main::mnuFileOpenClick);
    connect(mnuExit, &QAction::triggered, this, &TFrm_Main::mnuExitClick);
    connect(mniHelpTopics, &QAction::triggered, this, &TFrm_Main::mniHelpTopicsClick);
    connect(mniAbout, &QAction::triggered, this, &TFrm_Main::mniAboutClick);
    connect(mniShowInfo, &QAction::triggered, this, &TFrm_Main::mniShowInfoClick);
    connect(mniSave, &QAction::triggered, this, &TFrm_Main::mniSaveClick);
    connect(mnuClear, &QAction::triggered, this, &TFrm_Main::mnuClearClick);
    connect(btnCopy, &QAction::triggered, this, &TFrm_Main::btnCopyClick);
    connect(btnPaste, &QAction::triggered, this, &TFrm_Main::btnPasteClick);

    connect(mnuInvert, &QAction::triggered, this, &TFrm_Main::mnuInvertClick);
    connect(mniGammaCorrect, &QAction::triggered, this, &TFrm_Main::mniGammaCorrectClick);
    connect(mniRotateX, &QAction::triggered, this, &TFrm_Main::mniRotateXClick);
    connect(mniOtsuBinarize, &QAction::triggered, this, &TFrm_Main::mniOtsuBinarizeClick);
    connect(mniSaltPepper, &QAction::triggered, this, &TFrm_Main::mniSaltPepperClick);
    connect(mniGaussianNoise, &QAction::triggered, this, &TFrm_Main::mniGaussianNoiseClick);
    connect(mniAverageFlt, &QAction::triggered, this, &TFrm_Main::mniAverageFltClick);
    connect(mniMediumFlt, &QAction::triggered, this, &TFrm_Main::mniMediumFltClick);

    // The save and clear buttons click their menu items.
    connect(btnSave, &QAction::triggered, mniSave, &QAction::trigger);
    connect(btnClear, &QAction::triggered, mnuClear, &QAction::trigger);
}

void TFrm_Main::CreateMenus()
{
    // Each submenu and its menu action get the same object name, so both the popup and its entry
    // in the parent menu can be found by it.
    const auto submenu = [](QMenu* parent, const char* name, const QString& caption) {
        QMenu* menu = parent->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    const auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    // The same naming rule holds for the menu bar's top-level menus.
    const auto topMenu = [this](const char* name, const QString& caption) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };

    // Items appear in the order they are added, and separators are named so they too can be found
    // by name.
    mnuFile = topMenu("mnuFile", QStringLiteral("&文件"));
    mnuFile->addActions({mnuFileOpen, mniSave, mnuClear});
    separator(mnuFile, "mniFileSep");
    mnuFile->addAction(mnuExit);

    mnuImage = topMenu("mnuImage", QStringLiteral("图像处理"));
    mnuConvert = submenu(mnuImage, "mnuConvert", QStringLiteral("图像转换"));
    mnuConvert->addActions({mnuGrayScale, mnuDither});
    // The binarize submenu shows between dithering and quantizing only because it is added between
    // those two calls.
    mniBinarize = submenu(mnuConvert, "mniBinarize", QStringLiteral("灰度图二值化"));
    mniBinarize->addActions({mniCustomizedBinarize, mniOtsuBinarize});
    mnuConvert->addAction(mnuQuantize);
    separator(mnuConvert, "mniColorCvt");
    mnuConvert->addActions(
        {mnuTo4Bits, mnuTo8Bits, mnuTo16Bits555, mnuTo16Bits565, mnuTo24Bits, mnuTo32Bits});

    mniSimple = submenu(mnuImage, "mniSimple", QStringLiteral("图像简单处理"));
    mniSimple->addActions({mnuInvert, mniGammaCorrect});
    mnuRotate = submenu(mniSimple, "mnuRotate", QStringLiteral("图像旋转"));
    mnuRotate->addActions({mnuClockwise, mnuAntiClockwise, mniRotateX});
    mnuImageFlip = submenu(mniSimple, "mnuImageFlip", QStringLiteral("图像翻转"));
    mnuImageFlip->addActions({mnuFlipHorz, mnuFlipVert});
    mniRescale = submenu(mniSimple, "mniRescale", QStringLiteral("图像缩放"));
    mniRescale->addActions({mniRescaleBilinear, mniBiCubic, mniLanczos});

    // Opening this submenu counts as a click on it: the menu carries no
    // command, so the dispatcher runs only its epilogue.
    connect(mniSimple, &QMenu::aboutToShow, this, &TFrm_Main::mnuFlipHorzClick);

    // Inside the spatial-filter menu, the noise submenu comes first, followed by the two filter
    // items.
    mniFilterSpatialDomain = submenu(mnuImage, "mniFilterSpatialDomain", QStringLiteral("空域滤波"));
    mniImNoise = submenu(mniFilterSpatialDomain, "mniImNoise", QStringLiteral("添加噪音"));
    mniImNoise->addActions({mniSaltPepper, mniGaussianNoise});
    mniFilterSpatialDomain->addActions({mniAverageFlt, mniMediumFlt});
    separator(mnuImage, "mniImageMeta");
    mnuImage->addAction(mniShowInfo);

    mniHelp = topMenu("mniHelp", QStringLiteral("帮助"));
    mniHelp->addActions({mniHelpTopics, mniAbout});
}

void TFrm_Main::CreateToolBar()
{
    // The tool bar is pinned: it cannot be moved or floated, and its fixed 29-pixel height is the
    // one the constructor's resize allows for.
    tbTools = addToolBar(QStringLiteral("tbTools"));
    tbTools->setObjectName(QStringLiteral("tbTools"));
    tbTools->setMovable(false);
    tbTools->setFloatable(false);
    tbTools->setFixedHeight(29);
    // 16 x 16 is the logical size ToolPictures draws at.
    tbTools->setIconSize(QSize(16, 16));
    tbTools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps right-clicks on the tool bar from opening QMainWindow's menu for hiding tool bars.
    tbTools->setContextMenuPolicy(Qt::PreventContextMenu);
    tbTools->addAction(btnOpen);
    // Separators are named like the actions so each can be found by name.
    tbTools->addSeparator()->setObjectName(QStringLiteral("ToolButton1"));
    tbTools->addAction(btnSave);
    tbTools->addSeparator()->setObjectName(QStringLiteral("ToolButton4"));
    tbTools->addActions({btnCopy, btnPaste});
    tbTools->addSeparator()->setObjectName(QStringLiteral("ToolButton3"));
    tbTools->addAction(btnClear);
}

void TFrm_Main::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // The fixed 23-pixel height is the one the constructor's resize allows for; no size grip is
    // drawn.
    bar->setFixedHeight(23);
    bar->setSizeGripEnabled(false);
    // A width of 0 marks the stretching panel. Panels 0 and 1 are fixed at 120 and 80 pixels and
    // centred, while panel 2 takes the rest of the bar, at least 50 pixels, left aligned.
    const int widths[] = {120, 80, 0};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0) {
            label->setFixedWidth(widths[i]);
            label->setAlignment(Qt::AlignCenter);
            bar->addWidget(label);
        } else {
            // The last panel reaches to the end of the bar.
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setMinimumWidth(50);
            bar->addWidget(label, 1);
        }
        // FPanels[i] is the panel that SetPanelText and PanelText address as index i.
        FPanels[i] = label;
    }
}

void TFrm_Main::SetPanelText(int panel, const QString& text)
{
    // std::array::at throws std::out_of_range for a panel outside 0 to 2 instead of reaching past
    // the array.
    FPanels.at(panel)->setText(text);
    // The accessible name follows the text, so assistive tools read the panel's current contents.
    FPanels.at(panel)->setAccessibleName(text);
}

QString TFrm_Main::PanelText(int panel) const
{
    return FPanels.at(panel)->text();
}

void TFrm_Main::SetImageMenuEnabled(bool enabled)
{
    // Both the menu bar entry and the popup widget are switched, so the title greys and its items
    // cannot be reached.
    mnuImage->menuAction()->setEnabled(enabled);
    mnuImage->setEnabled(enabled);
}

void TFrm_Main::RequestRepaint()
{
    // update only schedules a paint, so several requests before the next event-loop pass give a
    // single repaint.
    FView->update();
}

void TFrm_Main::SetBusy(bool busy)
{
    // Calls nest. The wait cursor goes up on the first true and comes down when a matching false
    // brings the depth back to 0. For example, true, true, false leaves depth 1 and the cursor up;
    // one more false restores it, and a further false at depth 0 is ignored.
    if (busy) {
        if (FBusyDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (FBusyDepth > 0 && --FBusyDepth == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void TFrm_Main::mnuFileOpenClick()
{
    // OD is shared with OpenFile, so the open dialog keeps its state across both chosen and named
    // opens.
    document::mnuFileOpenClick(*this, OD);
}

void TFrm_Main::OpenFile(const QString& fileName)
{
    document::OpenNamedFile(*this, OD, fileName);
}

void TFrm_Main::dragEnterEvent(QDragEnterEvent* event)
{
    // An empty name leaves the drag unaccepted, so Qt shows a no-drop cursor and delivers no drop
    // here.
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFrm_Main::dropEvent(QDropEvent* event)
{
    const QString file = DroppedFile(event->mimeData());
    // The name is read again from the drop's own data, and an empty one ends the drop unaccepted.
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    // Opened once the drop is over: the source application waits for the
    // drop to end, and should not wait for the load or its warning.
    QMetaObject::invokeMethod(
        this, [this, file] { OpenFile(file); }, Qt::QueuedConnection);
}

void TFrm_Main::mnuExitClick()
{
    // close() takes the normal close path, the same one as the title-bar button.
    close();
}

void TFrm_Main::mniHelpTopicsClick()
{
    // The page comes from HelpPagePath, so an installed copy is preferred over the source tree's.
    ShowHelpPage(*this, *this, HelpPagePath());
}

void TFrm_Main::mniAboutClick()
{
    // Does nothing until SetAboutDialog has been called; exec blocks in a modal loop until the
    // dialog closes.
    if (FAboutDialog) FAboutDialog->exec();
}

void TFrm_Main::mniShowInfoClick()
{
    // Also needs CanShowImageInfo to accept the current bitmap; otherwise the click is ignored
    // without a message.
    if (FInfoDialog && CanShowImageInfo(*FBitmap)) FInfoDialog->exec();
}

void TFrm_Main::mniSaveClick()
{
    // The save dialog keeps its own settings in dlgSave, apart from the open dialog's OD.
    document::mniSaveClick(*this, dlgSave);
}
void TFrm_Main::mnuClearClick()
{
    document::mnuClearClick(*this);
}
void TFrm_Main::btnCopyClick()
{
    // FClipboard is either the clipboard passed to the constructor or the window's own desktop
    // clipboard.
    document::btnCopyClick(*this, *FClipboard);
}
void TFrm_Main::btnPasteClick()
{
    document::btnPasteClick(*this, *FClipboard);
}

void TFrm_Main::mnuFlipHorzClick()
{
    // This is the dispatcher for every one-click item: sender() is the triggering action. The
    // mniSimple submenu's aboutToShow also arrives here, with no command to read.
    operations::mnuFlipHorzClick(*this, CommandOf<operations::OneClickCommand>(sender()));
}

void TFrm_Main::mnuInvertClick()
{
    operations::mnuInvertClick(*this);
}
void TFrm_Main::mniGammaCorrectClick()
{
    operations::mniGammaCorrectClick(*this);
}
void TFrm_Main::mniRotateXClick()
{
    operations::mniRotateXClick(*this);
}

void TFrm_Main::mniRescaleBilinearClick()
{
    using operations::RescaleItem;
    // When no RescaleItem can be read from the sender, for instance when sender() is null on a
    // direct call, the rescale falls back to bilinear.
    operations::mniRescaleBilinearClick(
        *this, CommandOf<RescaleItem>(sender()).value_or(RescaleItem::mniRescaleBilinear));
}

void TFrm_Main::mniOtsuBinarizeClick()
{
    operations::mniOtsuBinarizeClick(*this);
}
void TFrm_Main::mniSaltPepperClick()
{
    // Both noise commands draw from the program-wide random source returned by ProgramRandom.
    operations::mniSaltPepperClick(*this, platform::ProgramRandom());
}
void TFrm_Main::mniGaussianNoiseClick()
{
    operations::mniGaussianNoiseClick(*this, platform::ProgramRandom());
}
void TFrm_Main::mniAverageFltClick()
{
    operations::mniAverageFltClick(*this);
}
void TFrm_Main::mniMediumFltClick()
{
    operations::mniMediumFltClick(*this);
}
