#pragma once

#include "platform/file_dialog_settings.h"
#include "platform/user_dialogs.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QTreeWidget;
class TFreeBitmap;

// Whether the image information dialog may be shown: an image is held and
// a histogram was captured when it was opened. The menu command does nothing
// (and says nothing) otherwise.
bool CanShowImageInfo(const TFreeBitmap& bitmap);

// Writes the paint box as it currently draws itself, at its logical size,
// to `fileName` as a BMP file whatever the extension, replacing any file
// there only once the whole picture is written (a failure leaves it as it
// was). Returns the write error's text, empty on success.
QString SavePaintBox(QWidget& paintBox, const QString& fileName);

// The image information dialog: the grey-level histogram of the image as it
// was opened, its bit depth and resolutions, and an export of the chart.
// Everything shown comes from the facts captured at opening, never from the
// image object, so later edits of the image change nothing here.
class TFrm_ImgInfo final : public QDialog {
    Q_OBJECT
public:
    // `dialogs` answers the export's file dialog and shows its messages;
    // when null the dialog uses real widgets of its own.
    explicit TFrm_ImgInfo(QWidget* parent = nullptr, platform::UserDialogs* dialogs = nullptr);
    ~TFrm_ImgInfo() override;

    QWidget* pbHist = nullptr;
    QTreeWidget* lvImgInfo = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnSave = nullptr;
    platform::FileDialogSettings HistSavDlg;

    void btnOKClick();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Frm_ImgInfoShow();
    void Frm_ImgInfoPaint();
    void Frm_ImgInfoMouseMove(int x);
    void centreOnScreen();

    std::unique_ptr<platform::UserDialogs> ownDialogs_;
    platform::UserDialogs* dialogs_;
};
