#pragma once

#include "document/document_window.h"
#include "platform/file_dialog_settings.h"

#include <QMainWindow>

#include <array>
#include <memory>

namespace platform {
class Clipboard;
}

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QToolBar;
class ImageView;
class TFreeWinBitmap;

// The main window: menu bar, tool bar, status bar and the image view. Its
// handlers stay thin: each hands the work to a command over the
// DocumentWindow interface this window implements.
class TFrm_Main final : public QMainWindow, public DocumentWindow {
    Q_OBJECT
public:
    // `dialogs` and `clipboard` replace the real message boxes, prompts,
    // file dialogs and desktop clipboard (tests); null means the window's own.
    explicit TFrm_Main(platform::UserDialogs* dialogs = nullptr,
                       platform::Clipboard* clipboard = nullptr, QWidget* parent = nullptr);
    ~TFrm_Main() override;

    // The two modal dialogs the main block creates after this window.
    void SetAboutDialog(QDialog* dialog) { FAboutDialog = dialog; }
    void SetInfoDialog(QDialog* dialog) { FInfoDialog = dialog; }

    TFreeWinBitmap& Bitmap() override { return *FBitmap; }
    void SetPanelText(int panel, const QString& text) override;
    void SetImageMenuEnabled(bool enabled) override;
    void RequestRepaint() override;
    platform::UserDialogs& Dialogs() override { return *FDialogs; }
    void SetBusy(bool busy) override;

    // Opens a file named from outside (the command line, a drop) exactly as
    // the open command opens a chosen one; the open dialog then starts there.
    void OpenFile(const QString& fileName);

    QString PanelText(int panel) const;
    ImageView* View() const { return FView; }

protected:
    // One local file dropped on the window opens; other drops are refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    QAction* MakeAction(const char* name, const QString& caption);

    void mnuFileOpenClick();
    void mnuExitClick();
    void mniHelpTopicsClick();
    void mniAboutClick();
    void mniShowInfoClick();
    void mniSaveClick();
    void mnuClearClick();
    void btnCopyClick();
    void btnPasteClick();
    void mnuFlipHorzClick();
    void mnuInvertClick();
    void mniGammaCorrectClick();
    void mniRotateXClick();
    void mniRescaleBilinearClick();
    void mniOtsuBinarizeClick();
    void mniSaltPepperClick();
    void mniGaussianNoiseClick();
    void mniAverageFltClick();
    void mniMediumFltClick();

    std::unique_ptr<TFreeWinBitmap> FBitmap;
    std::unique_ptr<platform::UserDialogs> FOwnDialogs;
    platform::UserDialogs* FDialogs = nullptr;
    std::unique_ptr<platform::Clipboard> FOwnClipboard;
    platform::Clipboard* FClipboard = nullptr;
    platform::FileDialogSettings OD;
    platform::FileDialogSettings dlgSave;
    QDialog* FAboutDialog = nullptr;
    QDialog* FInfoDialog = nullptr;
    int FBusyDepth = 0;

    ImageView* FView = nullptr;
    QToolBar* tbTools = nullptr;
    std::array<QLabel*, 3> FPanels{};

    QMenu* mnuFile = nullptr;
    QMenu* mnuImage = nullptr;
    QMenu* mnuConvert = nullptr;
    QMenu* mniBinarize = nullptr;
    QMenu* mniSimple = nullptr;
    QMenu* mnuRotate = nullptr;
    QMenu* mnuImageFlip = nullptr;
    QMenu* mniRescale = nullptr;
    QMenu* mniFilterSpatialDomain = nullptr;
    QMenu* mniImNoise = nullptr;
    QMenu* mniHelp = nullptr;

    QAction *mnuFileOpen, *mniSave, *mnuClear, *mnuExit;
    QAction *mnuGrayScale, *mnuDither, *mniCustomizedBinarize, *mniOtsuBinarize, *mnuQuantize;
    QAction *mnuTo4Bits, *mnuTo8Bits, *mnuTo16Bits555, *mnuTo16Bits565, *mnuTo24Bits, *mnuTo32Bits;
    QAction *mnuInvert, *mniGammaCorrect, *mnuClockwise, *mnuAntiClockwise, *mniRotateX;
    QAction *mnuFlipHorz, *mnuFlipVert, *mniRescaleBilinear, *mniBiCubic, *mniLanczos;
    QAction *mniSaltPepper, *mniGaussianNoise, *mniAverageFlt, *mniMediumFlt, *mniShowInfo;
    QAction *mniHelpTopics, *mniAbout;
    QAction *btnOpen, *btnSave, *btnCopy, *btnPaste, *btnClear;
};
